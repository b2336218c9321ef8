/*
 * Runs the listing readers and WriteListing on files in temporary directories and compares the
 * bytes on disk, or a record flattened to one string by Fields. Several records start out filled,
 * so that a value left over from before a read shows up. FakePlatform catches what a checked
 * failure puts on the screen and EndCode the number the program ends with, while ScopedFault makes
 * a chosen file call fail.
 */
#include "listings/listing_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "doorio/program_end.h"
#include "doorio/text_file.h"
#include "doorio/testing/end_code.h"
#include "doorio/testing/fake_platform.h"
#include "doorio/testing/fault_injection.h"
#include "doorio/testing/temp_dir.h"

namespace dialbook {
namespace {

// Every field of a record on one line, flags as their characters.
std::string Fields(const ListingRecord& r) {
  // The sum runs from left to right with a std::string on its left, so a flag is appended as a
  // character, not added as a number. The five flags stand together without bars. The values after
  // the Ctrl-Z are left out; tests that need them compare them apart.
  return r.boardName + "|" + r.sysopName + "|" + r.areaCode + "|" + r.phoneNumber + "|" +
         r.hours + "|" + r.location + "|" + r.modemInfo + "|" + r.hasDoors + r.hasFiles +
         r.hasCdRom + r.hasFidoNet + r.isFree + "|" + r.description1 + "|" + r.description2;
}

// Neighbouring flags differ, so a swap or a shift by one line shows. The bytes are just what
// WriteListing produces, which lets the round trips compare whole files.
const char kFullListing[] =
    "Night Owl\r\nAnn Smith\r\n212\r\n555-1234\r\n24 hours\r\nNew York\r\nV.34\r\n"
    "Y\r\nN\r\nY\r\nN\r\nY\r\nFiles and doors\r\nSince 1989\r\n";

// What a record holds before a read: a name and a flag that must stay after a failed read or an
// empty file, and must go after a successful one.
ListingRecord Earlier() {
  ListingRecord record;
  record.boardName = "Earlier";
  record.hasDoors = 'Y';
  return record;
}

TEST(ListingFileName, RecordTextAndNumber) {
  EXPECT_EQ(ListingFileName("57", 2), "U57-2.BBS");
  EXPECT_EQ(ListingFileName("0", 10), "U0-10.BBS");
}

TEST(ReadListing, Contents) {
  struct Row {
    const char* name;
    std::string bytes;
    std::string fields;
  };
  // With nine lines given, the flags are Y, N and three CRs, and both descriptions are empty. A
  // fifteenth line starts a second record, which replaces the first whole, missing lines included.
  // Ctrl-Z ends the text even in the middle of a line, so "S" is still taken. "\x1A" and "B" are
  // separate literals because B is a hex digit and would be read as part of the escape.
  const Row rows[] = {
      {"fourteen lines", kFullListing,
       "Night Owl|Ann Smith|212|555-1234|24 hours|New York|V.34|YNYNY|Files and doors|Since 1989"},
      {"a flag is the first character of its line",
       "B\r\n\r\n\r\n\r\n\r\n\r\n\r\nYes\r\nno\r\ny\r\nx\r\nN\r\n\r\n\r\n", "B|||||||YnyxN||"},
      {"an empty flag line holds CR",
       "B\r\nS\r\n1\r\n2\r\nH\r\nL\r\nM\r\nY\r\n\r\nY\r\nY\r\nY\r\nD1\r\nD2\r\n",
       "B|S|1|2|H|L|M|Y\rYYY|D1|D2"},
      {"missing lines at the end read as empty", "B\r\nS\r\n1\r\n2\r\nH\r\nL\r\nM\r\nY\r\nN\r\n",
       "B|S|1|2|H|L|M|YN\r\r\r||"},
      {"one line makes a record", "Lone Board", "Lone Board|||||||\r\r\r\r\r||"},
      {"the last of two records", std::string(kFullListing) + "Second\r\n",
       "Second|||||||\r\r\r\r\r||"},
      {"nothing after Ctrl-Z", "Cut\r\nS\x1A" "rest\r\n", "Cut|S||||||\r\r\r\r\r||"},
      {"a lone LF ends a line too", "Two\nlines\r\n", "Two|lines||||||\r\r\r\r\r||"},
      {"a listing a script wrote with LF alone",
       "Night Owl\nAnn Smith\n212\n555-1234\n24 hours\nNew York\nV.34\nY\nN\nY\nN\nY\n"
       "Files and doors\nSince 1989\n",
       "Night Owl|Ann Smith|212|555-1234|24 hours|New York|V.34|YNYNY|Files and doors|Since 1989"},
      {"an empty file leaves the record", "", Fields(Earlier())},
      {"Ctrl-Z at once leaves the record", "\x1A" "B\r\n", Fields(Earlier())},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    WriteFile("U57-1.BBS", row.bytes);
    ListingRecord record = Earlier();
    FakePlatform platform;
    ReadListing(platform, "U57-1.BBS", record);
    EXPECT_EQ(Fields(record), row.fields);
    EXPECT_EQ(platform.screen, "");
  }
}

TEST(ReadListing, FindsTheFileInAnyCase) {
  TempDir dir;
  WriteFile("u57-1.bbs", kFullListing);
  ListingRecord record;
  EXPECT_TRUE(TryReadListing(PosixFiles(), "U57-1.BBS", record));
  EXPECT_EQ(record.boardName, "Night Owl");
}

TEST(ReadListing, UncheckedFailureLeavesTheRecord) {
  TempDir dir;
  ListingRecord record = Earlier();
  EXPECT_FALSE(TryReadListing(PosixFiles(), "U57-1.BBS", record));  // no such file
  WriteFile("U57-1.BBS", kFullListing);
  ScopedFault fault;
  // The file opens this time and fails later, in the read. ReadInto then returns before its swap,
  // so the caller's record keeps what it had.
  fault.Fail(FileCall::kRead, "U57-1.BBS", 5);
  EXPECT_FALSE(TryReadListing(fault, "U57-1.BBS", record));
  EXPECT_EQ(Fields(record), Fields(Earlier()));
}

// The bulletins read every listing into one record in turn: what one file
// gave, or what a failed read left half done, never shows in the next.
TEST(ReadListing, OneRecordThroughManyFiles) {
  TempDir dir;
  WriteFile("U1-1.BBS", kFullListing);
  // A first line longer than one block of the reader: its second read fails
  // after the board name of this file was taken.
  WriteFile("U1-2.BBS", "Half " + std::string(40000, 'h') + "\r\nS\r\n");
  WriteFile("U1-3.BBS", "Short\r\nS\r\n1\r\n");
  WriteFile("U1-4.BBS", "");
  const std::string full =
      "Night Owl|Ann Smith|212|555-1234|24 hours|New York|V.34|YNYNY|Files and doors|Since 1989";
  const std::string shortOne = "Short|S|1|||||\r\r\r\r\r||";
  ListingRecord record;
  EXPECT_TRUE(TryReadListing(PosixFiles(), "U1-1.BBS", record));
  EXPECT_EQ(Fields(record), full);
  {
    ScopedFault fault;
    fault.Fail(FileCall::kRead, "U1-2.BBS", 5, 2);
    EXPECT_FALSE(TryReadListing(fault, "U1-2.BBS", record));
  }
  EXPECT_EQ(Fields(record), full);
  // The scratch record inside ReadInto still holds the half-read board name here. Three lines are
  // enough to clear it, because ReadRecord sets all 14 fields and gives empty text or CR for those
  // past the end.
  EXPECT_TRUE(TryReadListing(PosixFiles(), "U1-3.BBS", record));
  EXPECT_EQ(Fields(record), shortOne);
  // True means that no error occurred, not that a record was taken; the overload with `taken`
  // tells the two apart.
  EXPECT_TRUE(TryReadListing(PosixFiles(), "U1-4.BBS", record));
  EXPECT_EQ(Fields(record), shortOne);
  EXPECT_TRUE(TryReadListing(PosixFiles(), "U1-1.BBS", record));
  EXPECT_EQ(Fields(record), full);
  EXPECT_TRUE(TryReadListing(PosixFiles(), "U1-2.BBS", record));
  // A line is cut at 255 characters, "Half " and 250 more. The rest of it is dropped and does not
  // become the next field, so "S" is still the sysop.
  EXPECT_EQ(Fields(record), "Half " + std::string(250, 'h') + "|S||||||\r\r\r\r\r||");
}

TEST(ReadListing, CheckedFailureEndsTheProgram) {
  TempDir dir;
  FakePlatform platform;
  ListingRecord record;
  // The program ends with the error number itself, the same 2 that the message shows.
  EXPECT_EQ(EndCode([&] { ReadListing(platform, "U57-1.BBS", record); }), 2);
  EXPECT_EQ(platform.screen, "File error 2 (No such file or directory): U57-1.BBS\r\n");
}

TEST(ReadListingName, LineOne) {
  struct Row {
    const char* name;
    std::optional<std::string> bytes;  // nothing: no file
    std::string boardName;
  };
  // No file and an empty file both give "", so a caller cannot tell them apart by the name.
  const Row rows[] = {
      {"a listing", kFullListing, "Night Owl"},
      {"an empty file", "", ""},
      {"no file", std::nullopt, ""},
      {"a long line is cut", std::string(300, 'n') + "\r\nS\r\n", std::string(255, 'n')},
      {"a line ended by LF alone", "Night Owl\nAnn Smith\n", "Night Owl"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    if (row.bytes) WriteFile("U57-1.BBS", *row.bytes);
    EXPECT_EQ(ReadListingName(PosixFiles(), "U57-1.BBS"), row.boardName);
  }
}

TEST(WriteListing, FourteenLinesRoundTrip) {
  TempDir dir;
  FakePlatform platform;
  ListingRecord record;
  WriteFile("In.BBS", kFullListing);
  ReadListing(platform, "In.BBS", record);
  WriteListing(platform, "U57-1.BBS", record);
  EXPECT_EQ(ReadFile("U57-1.BBS"), kFullListing);
  // The second name in the list is the last: the new file written on the way has been renamed, not
  // left beside the listing.
  EXPECT_EQ(ListDir(), "In.BBS U57-1.BBS");
}

// The known keys stand in the order of kTrailerKeys and the unknown ones after them, or the bytes
// would not come back the same. Ctrl-Z stands before the first line alone. X-Note has a second
// colon, which belongs to its value.
const char kNewLines[] =
    "\x1AId: K7Q2M9XA\r\nTelnet: nu4.example.org:2323\r\nSSH: nu4.example.org\r\n"
    "Web: https://nu4.example.org/\r\nSoftware: Mystic 1.12\r\nCreated: 2026-12-30\r\n"
    "Updated: 2027-01-02\r\nVersion: 3\r\nX-Note: kept: as it stands\r\n";

TEST(WriteListing, TheLinesAfterTheFourteenRoundTrip) {
  TempDir dir;
  FakePlatform platform;
  const std::string bytes = std::string(kFullListing) + kNewLines;
  WriteFile("In.BBS", bytes);
  ListingRecord record;
  ReadListing(platform, "In.BBS", record);
  EXPECT_EQ(record.id + "|" + record.telnet + "|" + record.ssh + "|" + record.web + "|" +
                record.software + "|" + record.created + "|" + record.updated,
            "K7Q2M9XA|nu4.example.org:2323|nu4.example.org|https://nu4.example.org/|"
            "Mystic 1.12|2026-12-30|2027-01-02");
  // Unknown lines are kept whole, key included, so that they can be written back without being
  // taken apart.
  EXPECT_EQ(record.otherLines,
            (std::vector<std::string>{"Version: 3", "X-Note: kept: as it stands"}));
  WriteListing(platform, "U57-1.BBS", record);
  EXPECT_EQ(ReadFile("U57-1.BBS"), bytes);

  // A reader of 14-line records, as the door read them before, stops at
  // the Ctrl-Z: the same listing, line for line.
  TextReader old(Unchecked(PosixFiles()));
  ASSERT_EQ(old.Open("U57-1.BBS"), 0);
  std::string lines;
  int count = 0;
  // AtEnd is true at the Ctrl-Z until PassCtrlZ is called, and this loop does not call it.
  while (!old.AtEnd()) {
    lines += old.ReadLine() + "\r\n";
    ++count;
  }
  EXPECT_EQ(count, 14);
  EXPECT_EQ(lines, kFullListing);
}

TEST(ReadListing, TheLinesAfterTheFourteen) {
  struct Row {
    const char* name;
    std::string after;  // what follows the 14 lines
    std::string fields;   // id|telnet|created, then each other line
  };
  // A key needs a colon followed by a space or the end of the line, so "Key:glued" is dropped
  // while "Note:" is kept. "Telnet:" is a known key with an empty value: it neither fills the
  // field nor goes to the other lines. A value starts two characters after its key, for "Id:
  // K7Q2M9XA" at index 4. In the last row the line is the board name of a second record, so no id
  // is found.
  const Row rows[] = {
      {"nothing", "", "||"},
      {"keys known and not, in any order",
       "\x1AVersion: 2\r\nCreated: 2026-01-01\r\nId: K7Q2M9XA\r\n",
       "K7Q2M9XA||2026-01-01 [Version: 2]"},
      {"lines that are not Key: value are no part of it",
       "\x1Ajunk\r\n\r\nno-colon here\r\nKey:glued\r\nTelnet: a.example\r\n", "|a.example|"},
      {"a key with nothing after it", "\x1ATelnet:\r\nNote:\r\n", "|| [Note:]"},
      {"more Ctrl-Z bytes are passed over", "\x1A\x1AId: K7Q2M9XA\r\n\x1A", "K7Q2M9XA||"},
      {"lines ended by LF alone", "\x1AId: K7Q2M9XA\nTelnet: b.example\n", "K7Q2M9XA|b.example|"},
      {"no Ctrl-Z: a second record, as a 14-line reader reads it", "Id: K7Q2M9XA\r\n", "||"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    FakePlatform platform;
    WriteFile("U57-1.BBS", std::string(kFullListing) + row.after);
    ListingRecord record;
    // The old id and line must be gone even when the file has nothing after its 14 lines, since
    // the whole record is replaced.
    record.id = "EARLIER0";
    record.otherLines = {"Earlier: yes"};
    ReadListing(platform, "U57-1.BBS", record);
    std::string fields = record.id + "|" + record.telnet + "|" + record.created;
    for (const std::string& line : record.otherLines) fields += " [" + line + "]";
    EXPECT_EQ(fields, row.fields);
  }
}

TEST(WriteListing, KnownKeysFirstThenTheOthersAsTheyStand) {
  TempDir dir;
  FakePlatform platform;
  // The keys stand in the reverse of the order they are written in, and the file is rewritten
  // under its own name.
  WriteFile("U57-1.BBS", std::string(kFullListing) + "\x1AX: 1\r\nUpdated: 2027-01-02\r\nId: K7Q2M9XA\r\n");
  ListingRecord record;
  ReadListing(platform, "U57-1.BBS", record);
  WriteListing(platform, "U57-1.BBS", record);
  EXPECT_EQ(ReadFile("U57-1.BBS"),
            std::string(kFullListing) + "\x1AId: K7Q2M9XA\r\nUpdated: 2027-01-02\r\nX: 1\r\n");
}

TEST(WriteListing, FlagsAsRead) {
  struct Row {
    const char* name;
    std::string bytes;
    std::string written;
  };
  // The first row ends after ten lines. Its flags read as CR, Y, CR and, for the two missing
  // lines, CR twice, so N, Y, N, N, N is written. In the second row "Yes" comes back as "Y", as a
  // flag keeps the first character of its line.
  const Row rows[] = {
      // CR written as it stands would add a line and shift every later field.
      {"flags from empty lines become N", "B\r\nS\r\n1\r\n2\r\nH\r\nL\r\nM\r\n\r\nY\r\n\r\n",
       "B\r\nS\r\n1\r\n2\r\nH\r\nL\r\nM\r\nN\r\nY\r\nN\r\nN\r\nN\r\n\r\n\r\n"},
      {"other characters stay", "B\r\n\r\n\r\n\r\n\r\n\r\n\r\ny\r\nx\r\nYes\r\n-\r\nN\r\n\r\n\r\n",
       "B\r\n\r\n\r\n\r\n\r\n\r\n\r\ny\r\nx\r\nY\r\n-\r\nN\r\n\r\n\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    FakePlatform platform;
    WriteFile("U57-1.BBS", row.bytes);
    ListingRecord record;
    ReadListing(platform, "U57-1.BBS", record);
    WriteListing(platform, "U57-1.BBS", record);
    EXPECT_EQ(ReadFile("U57-1.BBS"), row.written);
    // A second pass must change nothing: by now the file has 14 lines and no empty flag.
    ListingRecord again;
    ReadListing(platform, "U57-1.BBS", again);
    WriteListing(platform, "U57-1.BBS", again);
    EXPECT_EQ(ReadFile("U57-1.BBS"), row.written);
  }
}

TEST(WriteListing, RewritesTheCaseVariant) {
  TempDir dir;
  FakePlatform platform;
  WriteFile("u57-1.bbs", "old\r\n");
  ListingRecord record;
  record.boardName = "New";
  WriteListing(platform, "U57-1.BBS", record);
  // The file keeps the name it has on disk. A second file in upper case would leave two listings
  // for one number.
  EXPECT_EQ(ListDir(), "u57-1.bbs");
  EXPECT_EQ(ReadFile("u57-1.bbs"),
            "New\r\n\r\n\r\n\r\n\r\n\r\n\r\nN\r\nN\r\nN\r\nN\r\nN\r\n\r\n\r\n");
}

TEST(WriteListing, FailureEndsTheProgramAndLeavesTheOldFile) {
  // The steps of a write, from making the new file to putting it in place. Even when the last one,
  // the rename, fails, the old listing must still be whole.
  for (FileCall call : {FileCall::kCreate, FileCall::kWrite, FileCall::kSync, FileCall::kRename}) {
    SCOPED_TRACE(static_cast<int>(call));
    TempDir dir;
    FakePlatform platform;
    WriteFile("U57-1.BBS", kFullListing);
    ScopedFault fault(platform.Env());
    fault.Fail(call, "U57-1.BBS", 28);
    EXPECT_EQ(EndCode([&] { WriteListing(platform, "U57-1.BBS", Earlier()); }), 28);
    EXPECT_EQ(platform.screen, "File error 28 (No space left on device): U57-1.BBS\r\n");
    EXPECT_EQ(ReadFile("U57-1.BBS"), kFullListing);
    // The unfinished new file is removed before the program ends.
    EXPECT_EQ(ListDir(), "U57-1.BBS");
  }
}

}  // namespace
}  // namespace dialbook
