// Listing files in any state: the input is the whole file. Reading it must
// give the last 14-line record of an independent reading (a line ends at CR,
// CR LF or a lone LF; a flag is the
// first character of its line, CR for an empty one), the board name is line
// 1, and writing what was read and reading it again gives the same record,
// a CR flag coming back as "N".
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "doorio/program_end.h"
#include "doorio/testing/fake_platform.h"
#include "fuzz_support.h"
#include "listings/listing_files.h"

namespace {

using namespace dialbook;

constexpr const char* kFileName = "U57-1.BBS";
constexpr std::size_t kRecordLines = 14;

char Flag(const std::string& line) { return line.empty() ? '\r' : line.front(); }

ListingRecord FromLines(const std::vector<std::string>& lines, std::size_t at) {
  auto line = [&](std::size_t n) { return fuzz::LineAt(lines, at + n); };
  ListingRecord record;
  record.boardName = line(0);
  record.sysopName = line(1);
  record.areaCode = line(2);
  record.phoneNumber = line(3);
  record.hours = line(4);
  record.location = line(5);
  record.modemInfo = line(6);
  record.hasDoors = Flag(line(7));
  record.hasFiles = Flag(line(8));
  record.hasCdRom = Flag(line(9));
  record.hasFidoNet = Flag(line(10));
  record.isFree = Flag(line(11));
  record.description1 = line(12);
  record.description2 = line(13);
  return record;
}

std::string Describe(const ListingRecord& r) {
  std::string text;
  for (const std::string* field : {&r.boardName, &r.sysopName, &r.areaCode, &r.phoneNumber,
                                   &r.hours, &r.location, &r.modemInfo}) {
    text += fuzz::Escaped(*field) + " | ";
  }
  for (char flag : {r.hasDoors, r.hasFiles, r.hasCdRom, r.hasFidoNet, r.isFree}) {
    text += fuzz::Escaped(std::string(1, flag)) + " ";
  }
  return text + "| " + fuzz::Escaped(r.description1) + " | " + fuzz::Escaped(r.description2);
}

void ExpectRecord(const ListingRecord& actual, const ListingRecord& expected,
                  const std::string& what) {
  fuzz::ExpectEqual(Describe(actual), Describe(expected), what);
}

char Stored(char flag) { return flag == '\r' ? 'N' : flag; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::EnterWorkDirectory();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  fuzz::WriteWholeFile(kFileName, bytes);

  // What the working record held before stays when the file has no line.
  ListingRecord before;
  before.boardName = "Earlier";
  const std::vector<std::string> lines = fuzz::ReferenceLines(bytes, true);
  ListingRecord expected = before;
  for (std::size_t at = 0; at < lines.size(); at += kRecordLines) {
    expected = FromLines(lines, at);
  }

  ListingRecord unchecked = before;
  fuzz::Expect(TryReadListing(PosixFiles(), kFileName, unchecked), "unchecked ReadListing failed");
  ExpectRecord(unchecked, expected, "unchecked ReadListing");

  FakePlatform platform;
  ListingRecord checked = before;
  try {
    ReadListing(platform, kFileName, checked);
    ExpectRecord(checked, expected, "checked ReadListing");
    fuzz::ExpectEqual(ReadListingName(PosixFiles(), kFileName), fuzz::LineAt(lines, 0), "ReadListingName");

    // The round trip, with the name and flags of what was read.
    WriteListing(platform, kFileName, checked);
  } catch (const ProgramEnded& end) {
    fuzz::Fail("a listing file ended the program with " + std::to_string(end.exitCode));
  }
  ListingRecord again;
  fuzz::Expect(TryReadListing(PosixFiles(), kFileName, again), "reading the written listing failed");
  ListingRecord stored = checked;
  for (char* flag : {&stored.hasDoors, &stored.hasFiles, &stored.hasCdRom, &stored.hasFidoNet,
                     &stored.isFree}) {
    *flag = Stored(*flag);
  }
  ExpectRecord(again, stored, "the written listing read back");
  fuzz::Expect(platform.console.empty() && platform.screen.empty() && platform.serial.empty(),
               "listing files wrote to a channel");
  return 0;
}
