#include "listings/import_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "doorio/decoders/cp437.h"
#include "doorio/decoders/shell_text.h"
#include "doorio/decoders/utf8.h"
#include "doorio/sorted_runs.h"
#include "listings/listing_dates.h"
#include "listings/listing_fields.h"
#include "listings/stable_id.h"
#include "listings/user_index.h"

namespace dialbook {
namespace {

using Json = nlohmann::json;

// The form's items: their member names and input lengths.
struct TextField {
  const char* name;
  std::size_t length;
  std::string ListingRecord::*field;
};
constexpr TextField kTextFields[] = {
    {"boardName", 30, &ListingRecord::boardName},
    {"sysopName", 28, &ListingRecord::sysopName},
    {"areaCode", 3, &ListingRecord::areaCode},
    {"phoneNumber", 8, &ListingRecord::phoneNumber},  // 3, the dash and 4
    {"hours", 18, &ListingRecord::hours},
    {"location", 30, &ListingRecord::location},
    {"modemInfo", 14, &ListingRecord::modemInfo},
    {"description1", 47, &ListingRecord::description1},
    {"description2", 47, &ListingRecord::description2},
};

struct FlagField {
  const char* name;
  char ListingRecord::*flag;
};
constexpr FlagField kFlagFields[] = {
    {"hasDoors", &ListingRecord::hasDoors},   {"hasFiles", &ListingRecord::hasFiles},
    {"hasCdRom", &ListingRecord::hasCdRom},   {"hasFidoNet", &ListingRecord::hasFidoNet},
    {"isFree", &ListingRecord::isFree},
};

// The longest line a text file of the door holds.
constexpr std::size_t kMaxLine = 255;

// The members an export of version 2 added: each may be left out (an
// export of version 1 has none), and is checked as the form checks it.
struct NewField {
  const char* name;
  std::string ListingRecord::*field;
};
constexpr NewField kNewFields[] = {
    {"telnet", &ListingRecord::telnet},   {"ssh", &ListingRecord::ssh},
    {"web", &ListingRecord::web},         {"software", &ListingRecord::software},
    {"created", &ListingRecord::created}, {"updated", &ListingRecord::updated},
    // What --verify found, written only for a board it has checked.
    {"answered", &ListingRecord::answered}, {"checked", &ListingRecord::checked},
    {"silentSince", &ListingRecord::silent},
};

// Every member a listing may have, each with its slot.
constexpr const char* kOwnerMembers[] = {"id", "number", "ownerName", "ownerRecord"};
constexpr std::size_t kMemberCount = std::size(kOwnerMembers) + std::size(kTextFields) +
                                     std::size(kFlagFields) + std::size(kNewFields);

int MemberSlot(std::string_view name) {
  int slot = 0;
  for (const char* member : kOwnerMembers) {
    if (name == member) return slot;
    ++slot;
  }
  for (const TextField& f : kTextFields) {
    if (name == f.name) return slot;
    ++slot;
  }
  for (const FlagField& f : kFlagFields) {
    if (name == f.name) return slot;
    ++slot;
  }
  for (const NewField& f : kNewFields) {
    if (name == f.name) return slot;
    ++slot;
  }
  return -1;
}

// A member's value as the document gives it.
struct Value {
  enum Kind { kMissing, kString, kBoolean, kInteger, kNumber, kOther };
  Kind kind = kMissing;
  std::string text;
  bool flag = false;
  int64_t integer = 0;

  static Value Of(Kind kind) {
    Value value;
    value.kind = kind;
    return value;
  }
};

std::string CodePoint(char32_t ch) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string digits;
  for (uint32_t rest = ch; rest != 0 || digits.size() < 4; rest >>= 4) {
    digits.insert(digits.begin(), kHex[rest & 0xF]);
  }
  return "U+" + digits;
}

// Which characters a text may hold beside printable ASCII and CP437's
// letters and signs from 80h.
enum class Controls {
  kNone,      // a field: the form never takes a control character
  kInALine,   // a name: any but those that end a line or the file
};

// `utf8` (well-formed: the JSON reader checks it) as CP437, or nothing with
// the fault in `fault`: "character 3 (U+4E2D) is not in CP437".
std::optional<std::string> Cp437Text(std::string_view utf8, Controls controls, std::string& fault) {
  std::string text;
  text.reserve(utf8.size());
  Utf8Decoder decoder;
  std::size_t position = 0;
  for (char byte : utf8) {
    const Utf8Decoder::Result result = decoder.Push(static_cast<uint8_t>(byte));
    if (!result.complete) continue;
    const char32_t ch = result.character;
    ++position;
    const auto at = [ch, position] {
      return "character " + std::to_string(position) + " (" + CodePoint(ch) + ")";
    };
    if (ch >= 0x20 && ch <= 0x7E) {
      text += static_cast<char>(ch);
    } else if (ch < 0x20 || ch == 0x7F) {
      if (controls == Controls::kNone) {
        fault = at() + " is a control character, which the form never takes";
        return std::nullopt;
      }
      if (ch == '\r' || ch == '\n' || ch == 0x1A) {
        fault = at() + (ch == 0x1A ? " would end the index" : " would end the index's line");
        return std::nullopt;
      }
      text += static_cast<char>(ch);
    } else if (const int upper = Cp437UpperByte(ch); upper >= 0) {
      text += static_cast<char>(upper);
    } else {
      fault = at() + " is not in CP437";
      return std::nullopt;
    }
  }
  return text;
}

// The listings the file names by their stable id, and where: a file that
// gives one id twice holds one listing twice. (An export of version 1's
// RECORD-N names no listing for good and is passed over.) Each id is the
// 40-bit number its 8 characters of base 32 spell, kept with its position
// in one 64-bit key; the keys are sorted in runs of a scratch file once the
// file is read, so a file of any size costs the same room. A document
// within kMaxImportBytes holds far fewer than 2^24 listings (each names its
// owner, its fields and its flags).
constexpr int kPositionBits = 24;
constexpr uint64_t kPositionMask = (uint64_t{1} << kPositionBits) - 1;
// The keys held while the file is read: 64 KiB.
constexpr std::size_t kImportIdRun = 8192;
constexpr std::string_view kIdDigits = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

uint64_t IdNumber(std::string_view id) {
  uint64_t number = 0;
  for (char ch : id) number = number * 32 + kIdDigits.find(ch);  // a stable id's digits
  return number;
}

std::string IdText(uint64_t number) {
  std::string id(8, '0');
  for (int i = 7; i >= 0; --i, number /= 32) id[static_cast<std::size_t>(i)] = kIdDigits[number % 32];
  return id;
}

// Bytes of the source, one at a time, in blocks; a read past the limit or
// a failed read ends them.
class SourceBytes {
 public:
  SourceBytes(const ImportSource& source, long limit) : source_(source), limit_(limit) {}

  bool AtEnd() {
    if (at_ < size_) return false;
    if (ended_) return true;
    const long got = source_(block_.data(), block_.size());
    if (got < 0) error_ = static_cast<int>(-got);
    if (got > 0 && total_ + got > limit_) tooLarge_ = true;
    if (got <= 0 || tooLarge_) {
      ended_ = true;
      return true;
    }
    total_ += got;
    at_ = 0;
    size_ = static_cast<std::size_t>(got);
    return false;
  }
  const char& Current() {
    (void)AtEnd();  // fills the block when it is used up
    return block_[at_];
  }
  void Advance() {
    if (AtEnd()) return;
    if (block_[at_] == '\0' && nulAt_ < 0) nulAt_ = total_ - static_cast<long>(size_ - at_);
    ++at_;
  }

  int error() const { return error_; }
  bool tooLarge() const { return tooLarge_; }
  // Where the first NUL byte read stands (from 0), -1 when none was.
  long nulAt() const { return nulAt_; }

 private:
  const ImportSource& source_;
  const long limit_;
  std::array<char, 65536> block_{};
  std::size_t at_ = 0;
  std::size_t size_ = 0;
  long total_ = 0;
  bool ended_ = false;
  bool tooLarge_ = false;
  int error_ = 0;
  long nulAt_ = -1;
};

// The JSON reader takes its bytes through an iterator.
class SourceIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  SourceIterator() = default;
  explicit SourceIterator(SourceBytes& bytes) : bytes_(&bytes) {}
  reference operator*() const { return bytes_->Current(); }
  SourceIterator& operator++() {
    bytes_->Advance();
    return *this;
  }
  SourceIterator operator++(int) {
    SourceIterator before = *this;
    bytes_->Advance();
    return before;
  }
  // The reader compares with the end, which has no bytes.
  bool operator==(const SourceIterator& other) const {
    return other.bytes_ == nullptr ? AtEnd() : AtEnd() == other.AtEnd();
  }

 private:
  bool AtEnd() const { return bytes_ == nullptr || bytes_->AtEnd(); }
  SourceBytes* bytes_ = nullptr;
};

// The document's events as they come: where the reader stands, the members
// of the listing being read, and the faults so far.
class ImportReader {
 public:
  ImportReader(const std::function<void(ImportedListing&&)>& listing, FileSystem& scratch,
               std::size_t runKeys)
      : deliver_(listing), ids_(scratch, ".", runKeys) {}

  bool null() { return Scalar(Value::Of(Value::kOther)); }
  bool boolean(bool flag) {
    Value value = Value::Of(Value::kBoolean);
    value.flag = flag;
    return Scalar(std::move(value));
  }
  bool number_integer(Json::number_integer_t n) { return Integer(n); }
  bool number_unsigned(Json::number_unsigned_t n) {
    if (n > static_cast<Json::number_unsigned_t>(INT64_MAX)) return Scalar(Value::Of(Value::kNumber));
    return Integer(static_cast<int64_t>(n));
  }
  bool number_float(Json::number_float_t, const std::string&) { return Scalar(Value::Of(Value::kNumber)); }
  bool string(std::string& text) {
    Value value = Value::Of(Value::kString);
    value.text = std::move(text);
    return Scalar(std::move(value));
  }
  bool binary(Json::binary_t&) { return Scalar(Value::Of(Value::kOther)); }

  bool key(std::string& name) {
    if (skip_ > 0) return true;
    if (level_ == kTop) {
      if (!topKeys_.emplace(name, true).second) {
        Fault(name == "listings" ? "a second \"listings\" array"
                                 : "\"" + ShellUtf8(name) + "\" is given twice in the top-level object");
      }
      topKey_ = name;
      return true;
    }
    // In a listing.
    slot_ = MemberSlot(name);
    if (slot_ < 0) {
      Fault(At() + "unknown member \"" + ShellUtf8(name) + "\"");
    } else if (members_[slot_].kind != Value::kMissing) {
      Fault(At() + "\"" + name + "\" is given twice");
      slot_ = -1;
    }
    return true;
  }

  bool start_object(std::size_t) {
    if (skip_ > 0 || level_ == kTop || level_ == kListing) return Container();
    if (level_ == kStart) {
      level_ = kTop;
    } else if (level_ == kListings) {
      ++position_;
      phase_ = 0;
      members_ = {};
      slot_ = -1;
      faultsBefore_ = faults_;
      level_ = kListing;
    }
    return true;
  }
  bool end_object() {
    if (skip_ > 0) {
      --skip_;
      return true;
    }
    if (level_ == kListing) {
      FinishListing();
      level_ = kListings;
    } else if (level_ == kTop) {
      if (!sawListings_) NotAList();
      level_ = kDone;
    }
    return true;
  }
  bool start_array(std::size_t) {
    if (skip_ > 0) return Container();
    if (level_ == kStart) return NotAList();
    if (level_ == kTop && topKey_ == "listings" && !sawListings_) {
      sawListings_ = true;
      level_ = kListings;
      return true;
    }
    if (level_ == kListings) {
      ++position_;
      Fault(At() + "not an object");
    }
    return Container();
  }
  bool end_array() {
    if (skip_ > 0) {
      --skip_;
    } else if (level_ == kListings) {
      level_ = kTop;
    }
    return true;
  }

  bool parse_error(std::size_t position, const std::string& token,
                   const nlohmann::detail::exception& error) {
    // "[json.exception.parse_error.101] parse error at line 1, ...": the
    // library's own tag says nothing to a sysop.
    std::string what = error.what();
    if (const std::size_t tag = what.find("] "); tag != std::string::npos) what.erase(0, tag + 2);
    // A number out of range says nothing of where it stands: the byte
    // where it begins, counted from 1.
    if (what.find(" at line ") == std::string::npos) {
      what += " at byte " + std::to_string(position + 1 - std::min(position, token.size()));
    }
    failure_ = "not JSON: " + ShellUtf8(what);
    return false;
  }

  // The problems of the whole document: a document that is not one gives
  // that line alone.
  std::vector<std::string> TakeProblems() {
    if (!failure_.empty()) return {failure_};
    // The ids given twice: each listing after the first that gives one is
    // a fault at its place, after that listing's own fields.
    std::vector<std::pair<uint64_t, std::string>> repeated;  // the first kMostFaultLines
    std::size_t repeats = 0;
    uint64_t group = ~uint64_t{0};
    uint64_t first = 0;
    if (const int error = ids_.Each([&](const uint64_t& key) {
          const uint64_t position = key & kPositionMask;
          if (key >> kPositionBits != group) {
            group = key >> kPositionBits;
            first = position;
            return;
          }
          ++repeats;
          const uint64_t order = position << 2 | 1;
          if (repeated.size() == kMostFaultLines && order >= repeated.back().first) return;
          std::string line = "listing " + std::to_string(position) + ": id \"" + IdText(group) +
                             "\" is listing " + std::to_string(first) +
                             "'s too: the file holds one listing twice";
          repeated.emplace(std::upper_bound(repeated.begin(), repeated.end(), order,
                                            [](uint64_t at, const auto& one) { return at < one.first; }),
                           order, std::move(line));
          if (repeated.size() > kMostFaultLines) repeated.pop_back();
        });
        error != 0 || scratchError_ != 0) {
      return {"cannot be checked for a listing given twice (a scratch file: " +
              std::string(std::strerror(error != 0 ? error : scratchError_)) + ")"};
    }
    std::vector<std::string> lines;
    std::size_t own = 0;
    std::size_t again = 0;
    while (lines.size() < kMostFaultLines && (own < problems_.size() || again < repeated.size())) {
      if (again < repeated.size() &&
          (own == problems_.size() || repeated[again].first < problemOrders_[own])) {
        lines.push_back(std::move(repeated[again++].second));
      } else {
        lines.push_back(std::move(problems_[own++]));
      }
    }
    const std::size_t more = faults_ + repeats - lines.size();
    if (more > 0) lines.push_back("and " + std::to_string(more) + (more == 1 ? " more fault" : " more faults"));
    return lines;
  }
  std::size_t listings() const { return position_; }

 private:
  enum Level { kStart, kTop, kListings, kListing, kDone };

  std::string At() const { return "listing " + std::to_string(position_) + ": "; }

  void Fault(std::string line) {
    ++faults_;
    if (problems_.size() < kMostFaultLines) {
      problems_.push_back(std::move(line));
      problemOrders_.push_back(static_cast<uint64_t>(position_) << 2 | phase_);
    }
  }

  bool NotAList() {
    failure_ = "not a list of listings: no \"listings\" array in a top-level object";
    return false;
  }

  // An object or array where a value is taken whole: skipped, and a
  // member's value of the wrong kind.
  bool Container() {
    if (skip_ == 0 && level_ == kListing && slot_ >= 0) members_[slot_] = Value::Of(Value::kOther);
    ++skip_;
    return true;
  }

  bool Integer(int64_t n) {
    Value value = Value::Of(Value::kInteger);
    value.integer = n;
    return Scalar(std::move(value));
  }

  bool Scalar(Value value) {
    if (skip_ > 0) return true;
    switch (level_) {
      case kStart:
        return NotAList();
      case kListings:
        ++position_;
        Fault(At() + "not an object");
        break;
      case kListing:
        if (slot_ >= 0) members_[slot_] = std::move(value);
        slot_ = -1;
        break;
      case kTop:
      case kDone:
        break;  // the top level's other members are not the import's
    }
    return true;
  }

  const Value& Member(const char* name) const { return members_[MemberSlot(name)]; }

  void FinishListing() {
    ImportedListing result;
    const Value& name = Member("ownerName");
    std::string fault;
    if (name.kind != Value::kString) {
      Fault(At() + "ownerName must be a string");
    } else if (const std::optional<std::string> cp437 = Cp437Text(name.text, Controls::kInALine, fault);
               !cp437) {
      Fault(At() + "ownerName: " + fault);
    } else if (cp437->empty()) {
      Fault(At() + "ownerName is empty");
    } else if (IsIndexEnd(*cp437)) {
      Fault(At() + "ownerName \"" + ShellText(*cp437) + "\" ends the index and cannot be a name");
    } else if (cp437->size() > kMaxLine) {
      Fault(At() + "ownerName is " + std::to_string(cp437->size()) + " characters; at most " +
            std::to_string(kMaxLine));
    } else {
      result.ownerName = *cp437;
    }
    const Value& record = Member("ownerRecord");
    if (record.kind != Value::kInteger || record.integer < 0 || record.integer > 32767) {
      Fault(At() + "ownerRecord must be a whole number from 0 to 32767");
    } else {
      result.ownerRecord = static_cast<int16_t>(record.integer);
    }
    for (const TextField& f : kTextFields) {
      const Value& value = Member(f.name);
      if (value.kind != Value::kString) {
        Fault(At() + f.name + " must be a string");
      } else if (std::optional<std::string> text = Cp437Text(value.text, Controls::kNone, fault); !text) {
        Fault(At() + f.name + ": " + fault);
      } else if (text->size() > f.length) {
        Fault(At() + f.name + " is " + std::to_string(text->size()) + " characters; at most " +
              std::to_string(f.length));
      } else {
        result.listing.*f.field = std::move(*text);
      }
    }
    for (const FlagField& f : kFlagFields) {
      const Value& value = Member(f.name);
      if (value.kind != Value::kBoolean) {
        Fault(At() + f.name + " must be true or false");
      } else {
        result.listing.*f.flag = value.flag ? 'Y' : 'N';
      }
    }
    // The stable id: an export of version 1 gave RECORD-N here, which names
    // no listing for good and is passed over, as null is.
    if (const Value& id = Member("id"); id.kind == Value::kString && IsStableId(id.text)) {
      result.listing.id = id.text;
      // Told once the whole file is read, in its place among the faults.
      if (const int error = ids_.Add(IdNumber(id.text) << kPositionBits | (position_ & kPositionMask));
          error != 0 && scratchError_ == 0) {
        scratchError_ = error;
      }
    }
    phase_ = 2;  // a fault from here on comes after a repeated id's
    for (const NewField& f : kNewFields) {
      const Value& value = Member(f.name);
      if (value.kind == Value::kMissing) continue;
      const bool date = f.field != &ListingRecord::telnet && f.field != &ListingRecord::ssh &&
                        f.field != &ListingRecord::web && f.field != &ListingRecord::software;
      std::optional<std::string> text;
      if (value.kind != Value::kString) {
        Fault(At() + f.name + " must be a string");
      } else if (text = Cp437Text(value.text, Controls::kNone, fault); !text) {
        Fault(At() + f.name + ": " + fault);
      } else if (date && !text->empty() && !IsListingDate(*text)) {
        Fault(At() + f.name + " must be a day as YYYY-MM-DD");
      } else if (const ListingField* field = FindListingField(f.name);
                 field != nullptr && !FieldProblem(*field, *text).empty()) {
        Fault(At() + FieldProblemLine(*field, *text));
      } else {
        result.listing.*f.field = std::move(*text);
      }
    }
    if (faults_ == faultsBefore_) deliver_(std::move(result));
  }

  const std::function<void(ImportedListing&&)>& deliver_;
  Level level_ = kStart;
  int skip_ = 0;  // depth inside a value taken whole
  std::map<std::string, bool> topKeys_;
  std::string topKey_;
  bool sawListings_ = false;
  std::size_t position_ = 0;  // the listing being read, from 1
  SortedRuns<uint64_t> ids_;  // each stable id given, with its listing's position
  int scratchError_ = 0;
  uint64_t phase_ = 0;  // 0 in a listing's fields, 2 after its id is looked at
  std::array<Value, kMemberCount> members_{};
  int slot_ = -1;  // the member whose value comes next, -1 for one not kept
  std::vector<std::string> problems_;
  std::size_t faults_ = 0;
  std::size_t faultsBefore_ = 0;  // when the listing being read began
  std::vector<uint64_t> problemOrders_;  // each fault kept: its listing's position, then its phase
  std::string failure_;
};

std::string SizeText(long bytes) {
  if (bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

ImportRead ReadImportFile(const ImportSource& source,
                          const std::function<void(ImportedListing&&)>& listing, long limit,
                          FileSystem* scratch) {
  SourceBytes bytes(source, limit);
  // Without a scratch file's file system, the ids are sorted in memory.
  ImportReader reader(listing, scratch != nullptr ? *scratch : PosixFiles(),
                      scratch != nullptr ? kImportIdRun : SIZE_MAX);
  ImportRead result;
  const bool parsed = Json::sax_parse(SourceIterator(bytes), SourceIterator(), &reader,
                                      Json::input_format_t::json, /*strict=*/true);
  result.listings = reader.listings();
  if (bytes.error() != 0) {
    result.error = bytes.error();
  } else if (bytes.tooLarge()) {
    result.problems = {"larger than " + SizeText(limit) + ", the most an import file may hold"};
  } else if (parsed && bytes.nulAt() >= 0) {
    // The parser takes a NUL byte for the end of its input: what follows it
    // (more listings, or more bytes than the limit) would go unread.
    result.problems = {"not JSON: a NUL byte at byte " + std::to_string(bytes.nulAt() + 1) +
                       " ends the document before the file ends"};
  } else {
    result.problems = reader.TakeProblems();
  }
  return result;
}

ImportFile ParseImportFile(std::string_view json) {
  ImportFile file;
  const ImportSource source = [&json](char* buffer, std::size_t size) {
    const std::size_t n = std::min(size, json.size());
    json.copy(buffer, n);
    json.remove_prefix(n);
    return static_cast<long>(n);
  };
  file.problems =
      ReadImportFile(source, [&file](ImportedListing&& l) { file.listings.push_back(std::move(l)); })
          .problems;
  return file;
}

}  // namespace dialbook
