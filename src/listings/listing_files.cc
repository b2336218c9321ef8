#include "listings/listing_files.h"

#include <string_view>
#include <utility>

#include "doorio/text_file.h"

namespace dialbook {
namespace {

// The 14 lines of a listing file, in order: seven text fields, the five
// flags, the two lines of description.
constexpr std::string ListingRecord::*kTextFields[] = {
    &ListingRecord::boardName, &ListingRecord::sysopName, &ListingRecord::areaCode,
    &ListingRecord::phoneNumber, &ListingRecord::hours, &ListingRecord::location,
    &ListingRecord::modemInfo};
constexpr char ListingRecord::*kFlagFields[] = {&ListingRecord::hasDoors, &ListingRecord::hasFiles,
                                                 &ListingRecord::hasCdRom, &ListingRecord::hasFidoNet,
                                                 &ListingRecord::isFree};
constexpr std::string ListingRecord::*kDescriptionFields[] = {&ListingRecord::description1,
                                                              &ListingRecord::description2};

// The lines after the 14, in the order they are written.
struct TrailerKey {
  std::string_view key;
  std::string ListingRecord::*field;
};
constexpr TrailerKey kTrailerKeys[] = {
    {"Id", &ListingRecord::id},         {"Telnet", &ListingRecord::telnet},
    {"SSH", &ListingRecord::ssh},       {"Web", &ListingRecord::web},
    {"Software", &ListingRecord::software}, {"Created", &ListingRecord::created},
    {"Updated", &ListingRecord::updated},   {"Answered", &ListingRecord::answered},
    {"Checked", &ListingRecord::checked},   {"Silent", &ListingRecord::silent},
    {"Origin", &ListingRecord::origin},
};

// The key of a "Key: value" line (also "Key:" with nothing after it), or ""
// when the line is not one.
std::string_view LineKey(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == 0 || colon == std::string_view::npos) return "";
  for (char ch : line.substr(0, colon)) {
    const bool word = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
                      (ch >= '0' && ch <= '9') || ch == '-';
    if (!word) return "";
  }
  if (colon + 1 < line.size() && line[colon + 1] != ' ') return "";
  return line.substr(0, colon);
}

void ClearTrailer(ListingRecord& record) {
  for (const TrailerKey& key : kTrailerKeys) (record.*key.field).clear();
  record.otherLines.clear();
}

// The "Key: value" lines after a Ctrl-Z, into the record.
void ReadTrailer(TextReader& file, ListingRecord& record) {
  std::string line;
  while (!file.AtEnd() || file.PassCtrlZ()) {
    file.ReadLine(line);
    const std::string_view key = LineKey(line);
    if (key.empty()) continue;
    bool known = false;
    for (const TrailerKey& k : kTrailerKeys) {
      if (key != k.key) continue;
      record.*k.field = line.size() > key.size() + 2 ? line.substr(key.size() + 2) : "";
      known = true;
    }
    if (!known) record.otherLines.push_back(line);
  }
}

// A flag is the first character of its line; an empty line gives CR, as the
// line's own end would. `line` is scratch room kept from call to call.
char ReadFlag(TextReader& file, std::string& line) {
  file.ReadLine(line);
  return line.empty() ? '\r' : line.front();
}

std::string FlagLine(char flag) { return std::string(1, flag == '\r' ? 'N' : flag); }

// Into the record's own strings, so that reading listing after listing into
// one record allocates nothing once its strings have grown.
void ReadRecord(TextReader& file, ListingRecord& record) {
  static std::string* const flagLine = new std::string;
  for (std::string ListingRecord::*field : kTextFields) file.ReadLine(record.*field);
  for (char ListingRecord::*flag : kFlagFields) record.*flag = ReadFlag(file, *flagLine);
  for (std::string ListingRecord::*field : kDescriptionFields) file.ReadLine(record.*field);
}

}  // namespace

std::string ListingFileName(std::string_view recordNumber, int n) {
  std::string name = "U";
  name += recordNumber;
  return name + "-" + std::to_string(n) + ".BBS";
}

namespace {

bool ReadInto(TextReader& file, const std::string& fileName, ListingRecord& record,
              bool& taken, struct stat* opened) {
  // A listing written by a sysop's script may end its lines with LF alone.
  if (file.Open(fileName, LineEnds::kCrOrLf) != 0) return false;
  if (opened != nullptr) *opened = file.opened();
  // Read into another record, so that a read failure halfway leaves `record`
  // alone. It is kept from call to call and swapped with `record`: its
  // strings keep their room, and a walk over every listing allocates nothing.
  // Every record read sets all its fields, so nothing of an earlier file
  // stays in it.
  static ListingRecord* const last = new ListingRecord;
  bool any = false;
  while (!file.AtEnd()) {
    ReadRecord(file, *last);
    any = true;
  }
  if (any) {
    ClearTrailer(*last);
    if (file.PassCtrlZ()) ReadTrailer(file, *last);
  }
  if (file.error() != 0) return false;
  if (any) std::swap(record, *last);
  taken = any;
  return true;
}

}  // namespace

bool ReadListing(Platform& platform, const std::string& fileName, ListingRecord& record,
                 struct stat* opened) {
  TextReader file(Checked(platform));
  bool taken = false;
  (void)ReadInto(file, fileName, record, taken, opened);  // every failure has ended the program
  return taken;
}

bool TryReadListing(FileSystem& files, const std::string& fileName, ListingRecord& record) {
  bool taken = false;
  return TryReadListing(files, fileName, record, taken);
}

bool TryReadListing(FileSystem& files, const std::string& fileName, ListingRecord& record,
                    bool& taken) {
  TextReader file(Unchecked(files));
  taken = false;
  return ReadInto(file, fileName, record, taken, nullptr);
}

std::string ReadListingName(FileSystem& files, const std::string& fileName) {
  TextReader file(Unchecked(files));
  if (file.Open(fileName, LineEnds::kCrOrLf) != 0) return "";
  std::string name = file.ReadLine();
  return file.error() == 0 ? name : "";
}

std::string WriteListing(Platform& platform, const std::string& fileName,
                         const ListingRecord& record, NameLookup lookup, WriteMode mode) {
  TextWriter file(Checked(platform));
  file.Create(fileName, mode, lookup);
  for (std::string ListingRecord::*field : kTextFields) file.WriteLine(record.*field);
  for (char ListingRecord::*flag : kFlagFields) file.WriteLine(FlagLine(record.*flag));
  for (std::string ListingRecord::*field : kDescriptionFields) file.WriteLine(record.*field);
  // The first line after the 14 carries the Ctrl-Z before it.
  std::string_view lead = "\x1A";
  std::string line;
  for (const TrailerKey& key : kTrailerKeys) {
    if ((record.*key.field).empty()) continue;
    line.assign(lead).append(key.key).append(": ").append(record.*key.field);
    file.WriteLine(line);
    lead = "";
  }
  for (const std::string& other : record.otherLines) {
    line.assign(lead).append(other);
    file.WriteLine(line);
    lead = "";
  }
  file.Close();
  return mode == WriteMode::kStaged ? file.file().stagedPath() : "";
}

}  // namespace dialbook
