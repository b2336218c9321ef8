#include "listings/import_file.h"

#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "doorio/decoders/cp437.h"
#include "doorio/decoders/utf8.h"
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

bool PrintableAscii(std::string_view text) {
  for (char ch : text) {
    if (ch < 0x20 || ch > 0x7E) return false;
  }
  return true;
}

// A name from the JSON's UTF-8 as the CP437 the index holds; nothing when a
// character has no CP437 byte or is a control character, which would break
// the index's lines.
std::optional<std::string> Cp437Name(std::string_view utf8) {
  std::string name;
  Utf8Decoder decoder;
  for (char byte : utf8) {
    const Utf8Decoder::Result result = decoder.Push(static_cast<uint8_t>(byte));
    if (!result.complete) continue;
    const char32_t ch = result.character;
    if (ch >= 0x20 && ch <= 0x7E) {
      name += static_cast<char>(ch);
    } else if (const int upper = Cp437UpperByte(ch); upper >= 0) {
      name += static_cast<char>(upper);
    } else {
      return std::nullopt;
    }
  }
  if (decoder.waiting()) return std::nullopt;
  return name;
}

bool Known(const std::string& member) {
  if (member == "id" || member == "number" || member == "ownerName" || member == "ownerRecord") {
    return true;
  }
  for (const TextField& f : kTextFields) {
    if (member == f.name) return true;
  }
  for (const FlagField& f : kFlagFields) {
    if (member == f.name) return true;
  }
  return false;
}

// The listing at `position`, or nothing with its faults added to `problems`.
std::optional<ImportedListing> ReadListing(const Json& item, std::size_t position,
                                           std::vector<std::string>& problems) {
  const std::string at = "listing " + std::to_string(position) + ": ";
  if (!item.is_object()) {
    problems.push_back(at + "not an object");
    return std::nullopt;
  }
  const std::size_t before = problems.size();
  ImportedListing result;
  for (const auto& [member, value] : item.items()) {
    if (!Known(member)) problems.push_back(at + "unknown member \"" + member + "\"");
  }

  const auto name = item.find("ownerName");
  if (name == item.end() || !name->is_string()) {
    problems.push_back(at + "ownerName must be a string");
  } else {
    const std::optional<std::string> cp437 = Cp437Name(name->get_ref<const std::string&>());
    if (!cp437) {
      problems.push_back(at + "ownerName holds a control character or one that CP437 lacks");
    } else if (cp437->empty()) {
      problems.push_back(at + "ownerName is empty");
    } else if (IsIndexEnd(*cp437)) {
      problems.push_back(at + "ownerName \"" + *cp437 + "\" ends the index and cannot be a name");
    } else if (cp437->size() > kMaxLine) {
      problems.push_back(at + "ownerName is " + std::to_string(cp437->size()) +
                         " characters; at most " + std::to_string(kMaxLine));
    } else {
      result.ownerName = *cp437;
    }
  }

  const auto record = item.find("ownerRecord");
  if (record == item.end() || !record->is_number_integer() || *record < 0 || *record > 32767) {
    problems.push_back(at + "ownerRecord must be a whole number from 0 to 32767");
  } else {
    result.ownerRecord = static_cast<int16_t>(record->get<int>());
  }

  for (const TextField& f : kTextFields) {
    const auto value = item.find(f.name);
    if (value == item.end() || !value->is_string()) {
      problems.push_back(at + f.name + " must be a string");
      continue;
    }
    const std::string& text = value->get_ref<const std::string&>();
    if (!PrintableAscii(text)) {
      problems.push_back(at + f.name + " holds a character that is not printable ASCII");
    } else if (text.size() > f.length) {
      problems.push_back(at + f.name + " is " + std::to_string(text.size()) +
                         " characters; at most " + std::to_string(f.length));
    } else {
      result.listing.*f.field = text;
    }
  }
  for (const FlagField& f : kFlagFields) {
    const auto value = item.find(f.name);
    if (value == item.end() || !value->is_boolean()) {
      problems.push_back(at + f.name + " must be true or false");
      continue;
    }
    result.listing.*f.flag = value->get<bool>() ? 'Y' : 'N';
  }
  if (problems.size() != before) return std::nullopt;
  return result;
}

}  // namespace

ImportFile ParseImportFile(std::string_view json) {
  ImportFile result;
  Json document;
  try {
    document = Json::parse(json);
  } catch (const Json::parse_error& error) {
    // "[json.exception.parse_error.101] parse error at line 1, ...": the
    // library's own tag says nothing to a sysop.
    std::string what = error.what();
    if (const std::size_t tag = what.find("] "); tag != std::string::npos) what.erase(0, tag + 2);
    result.problems.push_back("not JSON: " + what);
    return result;
  }
  const auto listings = document.is_object() ? document.find("listings") : document.end();
  if (!document.is_object() || listings == document.end() || !listings->is_array()) {
    result.problems.push_back("not a list of listings: no \"listings\" array in a top-level object");
    return result;
  }
  std::size_t position = 0;
  for (const Json& item : *listings) {
    if (std::optional<ImportedListing> listing = ReadListing(item, ++position, result.problems)) {
      result.listings.push_back(std::move(*listing));
    }
  }
  return result;
}

std::vector<std::string> CheckImportAgainstIndex(const std::vector<ImportedListing>& listings,
                                                 const std::vector<IndexEntry>& index) {
  std::vector<std::string> problems;
  struct Owner {
    std::string record;  // plain decimal
    long count = 0;      // listings after the import
    bool inIndex = false;
    std::size_t firstPosition = 0;
  };
  std::map<std::string, Owner> owners;  // by name
  // Which name each record's files belong to: the index's first, as Add
  // finds an entry by name from the top.
  std::map<std::string, std::string> recordOwner;
  std::map<std::string, int> recordEntries;  // entries whose files carry the record
  for (const IndexEntry& entry : index) {
    if (!owners.count(entry.userName)) {
      owners[entry.userName] = {RecordNumberText(entry), entry.listingCount, true, 0};
    }
    recordOwner.emplace(RecordNumberText(entry), entry.userName);
    ++recordEntries[RecordNumberText(entry)];
  }
  std::size_t position = 0;
  for (const ImportedListing& listing : listings) {
    const std::string at = "listing " + std::to_string(++position) + ": ";
    const std::string record = std::to_string(listing.ownerRecord);
    auto owner = owners.find(listing.ownerName);
    if (owner == owners.end()) {
      const auto taken = recordOwner.find(record);
      if (taken != recordOwner.end()) {
        problems.push_back(at + "record " + record + " already names the listing files of \"" +
                           taken->second + "\", not of \"" + listing.ownerName + "\"");
        continue;
      }
      owner = owners.emplace(listing.ownerName, Owner{record, 0, false, position}).first;
      recordOwner.emplace(record, listing.ownerName);
    } else if (owner->second.inIndex && recordEntries[owner->second.record] > 1) {
      problems.push_back(at + "record " + owner->second.record + " of \"" + listing.ownerName +
                         "\" belongs to " + std::to_string(recordEntries[owner->second.record]) +
                         " index entries, whose listing files cannot be told apart");
      continue;
    } else if (!owner->second.inIndex && owner->second.record != record) {
      problems.push_back(at + "\"" + listing.ownerName + "\" has record " + owner->second.record +
                         " at listing " + std::to_string(owner->second.firstPosition) +
                         ", and " + record + " here");
      continue;
    }
    if (++owner->second.count == 32768) {
      problems.push_back(at + "\"" + listing.ownerName +
                         "\" would have more listings than the index can count (32767)");
    }
  }
  return problems;
}

}  // namespace dialbook
