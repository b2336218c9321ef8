#include "store/listing_files.h"

#include <utility>

#include "doorio/text_file.h"

namespace dialbook {
namespace {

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
  file.ReadLine(record.boardName);
  file.ReadLine(record.sysopName);
  file.ReadLine(record.areaCode);
  file.ReadLine(record.phoneNumber);
  file.ReadLine(record.hours);
  file.ReadLine(record.location);
  file.ReadLine(record.modemInfo);
  record.hasDoors = ReadFlag(file, *flagLine);
  record.hasFiles = ReadFlag(file, *flagLine);
  record.hasCdRom = ReadFlag(file, *flagLine);
  record.hasFidoNet = ReadFlag(file, *flagLine);
  record.isFree = ReadFlag(file, *flagLine);
  file.ReadLine(record.description1);
  file.ReadLine(record.description2);
}

}  // namespace

std::string ListingFileName(std::string_view recordNumber, int n) {
  std::string name = "U";
  name += recordNumber;
  return name + "-" + std::to_string(n) + ".BBS";
}

namespace {

bool ReadInto(TextReader& file, const std::string& fileName, ListingRecord& record) {
  // A listing written by a sysop's script may end its lines with LF alone.
  if (file.Open(fileName, LineEnds::kCrOrLf) != 0) return false;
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
  if (file.error() != 0) return false;
  if (any) std::swap(record, *last);
  return true;
}

}  // namespace

void ReadListing(Platform& platform, const std::string& fileName, ListingRecord& record) {
  TextReader file(Checked(platform));
  (void)ReadInto(file, fileName, record);  // every failure has ended the program
}

bool TryReadListing(const std::string& fileName, ListingRecord& record) {
  TextReader file(Unchecked());
  return ReadInto(file, fileName, record);
}

std::string ReadListingName(const std::string& fileName) {
  TextReader file(Unchecked());
  if (file.Open(fileName, LineEnds::kCrOrLf) != 0) return "";
  std::string name = file.ReadLine();
  return file.error() == 0 ? name : "";
}

std::string WriteListing(Platform& platform, const std::string& fileName,
                         const ListingRecord& record, NameLookup lookup, WriteMode mode) {
  TextWriter file(Checked(platform));
  file.Create(fileName, mode, lookup);
  file.WriteLine(record.boardName);
  file.WriteLine(record.sysopName);
  file.WriteLine(record.areaCode);
  file.WriteLine(record.phoneNumber);
  file.WriteLine(record.hours);
  file.WriteLine(record.location);
  file.WriteLine(record.modemInfo);
  file.WriteLine(FlagLine(record.hasDoors));
  file.WriteLine(FlagLine(record.hasFiles));
  file.WriteLine(FlagLine(record.hasCdRom));
  file.WriteLine(FlagLine(record.hasFidoNet));
  file.WriteLine(FlagLine(record.isFree));
  file.WriteLine(record.description1);
  file.WriteLine(record.description2);
  file.Close();
  return mode == WriteMode::kStaged ? file.file().stagedPath() : "";
}

}  // namespace dialbook
