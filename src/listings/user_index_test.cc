/*
 * Runs the index functions on small index files written byte for byte, then compares the entries,
 * the problem line, the rewritten bytes, the screen text or the end code with the expected ones.
 * Scan flattens a whole scan into one string, so a row can state its result as text, and Rewrite
 * strings the writing functions together in the order a real change needs. Where a table row
 * writes its own index, it does so in a TempDir of its own, so no row sees files left by the one
 * before. Failure tests arm a ScopedFault for one file call before the code under test runs.
 */
#include "listings/user_index.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "doorio/program_end.h"
#include "doorio/testing/end_code.h"
#include "doorio/testing/fake_platform.h"
#include "doorio/testing/fault_injection.h"
#include "doorio/testing/temp_dir.h"

namespace dialbook {
namespace {

// Every entry of the scan as "name|record|count;".
std::string Scan(FailurePolicy failures) {
  IndexScanner index(failures);
  std::string entries;
  IndexEntry entry;
  while (index.Next(entry)) {
    // The record is shown as stored but the count as read: a count line of "-2" shows as 0, and so
    // does the count of an entry that cannot be read.
    entries += entry.userName + "|" + entry.userRecord + "|" +
               std::to_string(entry.listingCount) + ";";
  }
  return entries;
}

// Users.Idx holding `bytes`, read as `entries` by a checked and an unchecked
// scan alike, with nothing told.
void ExpectReadAs(const std::string& bytes, const std::string& entries) {
  WriteFile("Users.Idx", bytes);
  FakePlatform platform;
  EXPECT_EQ(Scan(Checked(platform)), entries);
  // A second scan from the first byte: the unchecked policy must give the same entries for an
  // index without faults. It is given no platform, so the screen check below speaks for the
  // checked scan.
  EXPECT_EQ(Scan(Unchecked(PosixFiles())), entries);
  EXPECT_EQ(platform.screen, "");
}

// Copies the whole index to Temp.Idx as Add and Delete do, and puts it in place.
void Rewrite(Platform& platform) {
  TextWriter temp(Checked(platform));
  // The new index grows in a separate file while the old one is being read, so a failure up to the
  // rename leaves Users.Idx as it was.
  CreateTempIndex(temp);
  IndexScanner index(Checked(platform));
  IndexEntry entry;
  while (index.Next(entry)) IndexCopy(temp, entry);
  // Next has skipped the end lines of the old index, wherever they stood, so this writes the
  // single one the new index has.
  EndIndex(temp);
  // Must come before ReplaceIndex. Closing is what flushes the file to disk, and with a checked
  // writer a failed flush ends the program here, before the old index is replaced.
  temp.Close();
  ReplaceIndex(platform);
}

TEST(IndexScanner, Entries) {
  struct Row {
    const char* name;
    std::string bytes;
    std::string entries;
  };
  // In the Ctrl-Z row the literal is split after \x1A because a hex escape takes in every hex
  // digit that follows: unsplit, the B of Bob would become part of it. The cut entry in this table
  // shows count 0 and tells nothing even when checked, since a cut entry is noted in problem()
  // without a failure check.
  const Row rows[] = {
      {"an empty index", "", ""},
      {"only the terminator", "~~~~\r\n", ""},
      {"two entries", "Ann Smith\r\n57\r\n3\r\nBob Jones\r\n8\r\n1\r\n~~~~\r\n",
       "Ann Smith|57|3;Bob Jones|8|1;"},
      {"terminators where names are expected are skipped",
       "~~~~\r\nAnn\r\n57\r\n1\r\n~~~~\r\n~~~~\r\nBob\r\n8\r\n2\r\n~~~~\r\n", "Ann|57|1;Bob|8|2;"},
      {"no terminator", "Ann\r\n57\r\n1\r\n", "Ann|57|1;"},
      {"the record line as stored", "Ann\r\n 057\r\n 2\r\n", "Ann| 057|2;"},
      {"a cut entry reads empty lines", "Ann\r\n57\r\n", "Ann|57|0;"},
      {"names differing in case are two users", "ann smith\r\n1\r\n1\r\nAnn Smith\r\n2\r\n1\r\n",
       "ann smith|1|1;Ann Smith|2|1;"},
      {"nothing after Ctrl-Z", "Ann\r\n57\r\n1\r\n\x1A" "Bob\r\n8\r\n1\r\n", "Ann|57|1;"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    ExpectReadAs(row.bytes, row.entries);
  }
}

TEST(IndexScanner, LineEndsAndCountsBelowOne) {
  struct Row {
    const char* name;
    std::string bytes;
    std::string entries;
  };
  // The mixed row needs CR LF to count as one line end. Taken as two, "Ann\r\n57" would give an
  // empty record line after the name, and each later line would shift by one. The lowest 16-bit
  // count, -32768, checks that the clamp to 0 holds at the end of the range.
  const Row rows[] = {
      {"LF alone ends a line, as a Unix editor writes the index",
       "Ann Lee\n57\n1\nBob\n58\n1\n~~~~\n", "Ann Lee|57|1;Bob|58|1;"},
      {"CR LF, lone CR and lone LF mixed", "Ann\r\n57\r1\nBob\n58\r\n2\r", "Ann|57|1;Bob|58|2;"},
      {"a count below 1 holds none", "Ann\r\n57\r\n-2\r\nBob\r\n8\r\n0\r\nCy\r\n9\r\n-32768\r\n",
       "Ann|57|0;Bob|8|0;Cy|9|0;"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    ExpectReadAs(row.bytes, row.entries);
    // A count below 1 is still a number, so it is no reason to refuse a change.
    EXPECT_EQ(IndexProblem(PosixFiles()), "");
  }
}

// What an editor does to the index by hand: a byte-order mark before the
// first name, blank lines after the end, blanks after "~~~~". None of it
// is an entry or stops a change, and the next rewrite drops it.
TEST(IndexScanner, HandEditsAroundTheEntries) {
  struct Row {
    const char* name;
    std::string bytes;
    std::string entries;
    bool byteOrderMark;
  };
  // The mark before "Ann" is a split literal because A is a hex digit; before "~~~~" no split is
  // needed. In the last row the blank line is skipped because an end line came before it, and Bob
  // then starts a new entry. Without that end line, a blank line would be taken as a name.
  const Row rows[] = {
      {"a byte-order mark", "\xEF\xBB\xBF" "Ann\r\n57\r\n1\r\nBob\r\n8\r\n1\r\n~~~~\r\n",
       "Ann|57|1;Bob|8|1;", true},
      {"a byte-order mark before the end", "\xEF\xBB\xBF~~~~\n", "", true},
      {"blank lines after the end", "Ann\r\n57\r\n1\r\n~~~~\r\n\r\n \r\n\t\n\n", "Ann|57|1;",
       false},
      {"blanks after the end", "Ann\n57\n1\n~~~~ \nBob\n8\n1\n~~~~\t \n", "Ann|57|1;Bob|8|1;",
       false},
      {"a blank line after an end, then an entry", "Ann\n57\n1\n~~~~\n\nBob\n8\n1\n~~~~\n",
       "Ann|57|1;Bob|8|1;", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    ExpectReadAs(row.bytes, row.entries);
    EXPECT_EQ(IndexProblem(PosixFiles()), "");
    FakePlatform platform;
    IndexScanner index(Unchecked(PosixFiles()));
    IndexEntry entry;
    // The scan has to run to the end first, as lastIsEnd() speaks of the lines read so far.
    while (index.Next(entry)) {
    }
    EXPECT_EQ(index.byteOrderMark(), row.byteOrderMark);
    // Holds also for the row with blank lines after the end: Next passes over those before it
    // resets the flag.
    EXPECT_TRUE(index.lastIsEnd());
    if (!row.entries.empty()) {
      // The lookup compares names exactly, so finding "Ann" in the first row shows that the mark
      // is not part of her name.
      EXPECT_TRUE(FindUserEntry(Unchecked(PosixFiles()), "Ann").has_value());
    }
    Rewrite(platform);
    std::string rewritten;
    // Builds the expected file from the row's entries: the first three characters of each owner
    // are the name to look for. With "Ann|57|1;" only Ann's three lines are added, and with no
    // entries the file is the end line alone. Line ends are CR LF whatever the row used.
    for (const char* owner : {"Ann\r\n57\r\n1\r\n", "Bob\r\n8\r\n1\r\n"}) {
      if (row.entries.find(std::string(owner, 3)) != std::string::npos) rewritten += owner;
    }
    EXPECT_EQ(ReadFile("Users.Idx"), rewritten + "~~~~\r\n");
  }
}

TEST(IsIndexEnd, TheMarkWithBlanksAfterIt) {
  for (const char* line : {"~~~~", "~~~~ ", "~~~~\t  "}) {
    SCOPED_TRACE(line);
    EXPECT_TRUE(IsIndexEnd(line));
  }
  // "~~~~~" matches the four-character prefix but leaves a "~", which is not a blank. The last
  // line fails because a byte-order mark is taken off by the scanner's constructor, not by this
  // function.
  for (const char* line : {"", " ~~~~", "~~~", "~~~~~", "~~~~ x", "~~~~.", "\xEF\xBB\xBF~~~~"}) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(IsIndexEnd(line));
  }
}

TEST(IndexScanner, EntriesTheDoorCannotRead) {
  struct Row {
    const char* name;
    std::string bytes;
    std::string entries;  // unchecked
    std::string problem;
    // The end code of a checked scan. A line that is not a number ends the program with 106, while
    // a cut entry or a record number out of range is noted in problem() and the scan goes on.
    int checkedEnd;       // 0: a checked scan reads on
  };
  const Row rows[] = {
      {"the file ends after a name", "Bob\r\n8\r\n1\r\nAnn Lee", "Bob|8|1;Ann Lee||0;",
       "Users.Idx line 4: the entry for \"Ann Lee\" is cut short", 0},
      {"the file ends after a record line", "Ann Lee\r\n57\r\n", "Ann Lee|57|0;",
       "Users.Idx line 1: the entry for \"Ann Lee\" is cut short", 0},
      {"a Ctrl-Z cuts the entry", "Ann Lee\r\n57\r\n\x1A" "1\r\n", "Ann Lee|57|0;",
       "Users.Idx line 1: the entry for \"Ann Lee\" is cut short", 0},
      {"a record line that is not a number", "Ann\r\n5x\r\n1\r\nBob\r\n8\r\n1\r\n",
       "Ann|5x|0;Bob|8|1;", "Users.Idx line 2: \"5x\" is not a record number", 106},
      {"a blank record line", "Ann\r\n\r\n1\r\n", "Ann||0;",
       "Users.Idx line 2: \"\" is not a record number", 106},
      {"the terminator where a record is read", "Ann\r\n~~~~\r\n1\r\n~~~~\r\n", "Ann|~~~~|0;",
       "Users.Idx line 2: \"~~~~\" is not a record number", 106},
      {"a count line that is not a number", "~~~~\r\nAnn\r\n57\r\n1x\r\n~~~~\r\n", "Ann|57|0;",
       "Users.Idx line 4: \"1x\" is not a listing count", 106},
      {"a blank count line: a number lost, not 0", "Bob\r\n58\r\n\r\n~~~~\r\n", "Bob|58|0;",
       "Users.Idx line 3: \"\" is not a listing count", 106},
      {"a count line of blanks", "Bob\r\n58\r\n \t\r\n~~~~\r\n", "Bob|58|0;",
       "Users.Idx line 3: \" \t\" is not a listing count", 106},
      {"the first of two is named", "Ann\r\nx\r\n1\r\nBob\r\n8\r\ny\r\n", "Ann|x|0;Bob|8|0;",
       "Users.Idx line 2: \"x\" is not a record number", 106},
      // A number no board gives is said as such, and a visit reads on.
      {"a record number out of range", "Ann\r\n40000\r\n1\r\nBob\r\n8\r\n1\r\n",
       "Ann|40000|0;Bob|8|1;",
       "Users.Idx line 2: the record number 40000 is out of range (-32768 to 32767)", 0},
      {"one below the least", "Ann\r\n-32769\r\n1\r\n", "Ann|-32769|0;",
       "Users.Idx line 2: the record number -32769 is out of range (-32768 to 32767)", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    WriteFile("Users.Idx", row.bytes);
    EXPECT_EQ(Scan(Unchecked(PosixFiles())), row.entries);
    // When two entries are bad, the first stays named, because a problem once set is not written
    // over.
    EXPECT_EQ(IndexProblem(PosixFiles()), row.problem);
    FakePlatform platform;
    if (row.checkedEnd == 0) {
      EXPECT_EQ(Scan(Checked(platform)), row.entries);
    } else {
      EXPECT_EQ(EndCode([&] { Scan(Checked(platform)); }), row.checkedEnd);
    }
  }
}

// Record 57 is held by Ann Lee (2), Ann (3, stored as " 057"), Ann Lee again (4) and Cy (-1, read
// as 0). Numbers are compared as read, not as spelled. Leaving out the first Ann Lee still gives
// 4, from the second one, and leaving out Ann gives 4 as well. Bob alone holds 8, so nothing is
// left for him but 0.
TEST(OtherEntriesCount, EntriesThatShareTheRecordNumber) {
  TempDir dir;
  WriteFile("Users.Idx",
            "Ann Lee\r\n57\r\n2\r\nBob\r\n8\r\n1\r\nAnn\r\n 057\r\n3\r\nAnn Lee\r\n57\r\n4\r\n"
            "Cy\r\n57\r\n-1\r\n~~~~\r\n");
  // The caller's second entry is another.
  EXPECT_EQ(OtherEntriesCount(PosixFiles(), "Ann Lee", RecordNumber{57}), 4);
  EXPECT_EQ(OtherEntriesCount(PosixFiles(), "Ann", RecordNumber{57}), 4);
  EXPECT_EQ(OtherEntriesCount(PosixFiles(), "Bob", RecordNumber{8}), 0);
  // A newcomer: every entry is another.
  EXPECT_EQ(OtherEntriesCount(PosixFiles(), "Dee", RecordNumber{57}), 4);
  EXPECT_EQ(OtherEntriesCount(PosixFiles(), "Dee", RecordNumber{9}), 0);
}

TEST(IndexScanner, FindsTheIndexInAnyCase) {
  TempDir dir;
  WriteFile("USERS.IDX", "Ann\r\n57\r\n1\r\n~~~~\r\n");
  EXPECT_EQ(Scan(Unchecked(PosixFiles())), "Ann|57|1;");
}

TEST(IndexScanner, MissingIndex) {
  TempDir dir;
  EXPECT_EQ(Scan(Unchecked(PosixFiles())), "");
  IndexScanner unchecked(Unchecked(PosixFiles()));
  EXPECT_FALSE(unchecked.isOpen());
  // The failed open is kept as errno 2, which lets a caller tell a missing index from an empty
  // one; both give no entries.
  EXPECT_EQ(unchecked.error(), 2);
  FakePlatform platform;
  EXPECT_EQ(EndCode([&] { Scan(Checked(platform)); }), 2);
  EXPECT_EQ(platform.screen, "File error 2 (No such file or directory): Users.Idx\r\n");
}

TEST(IndexScanner, CountThatIsNotANumber) {
  TempDir dir;
  WriteFile("Users.Idx", "Ann\r\n57\r\nmany\r\nBob\r\n8\r\n1\r\n~~~~\r\n");
  // Bob is still read properly because Next takes all three lines of an entry before it judges the
  // numbers, so a bad count does not put the scan out of step.
  EXPECT_EQ(Scan(Unchecked(PosixFiles())), "Ann|57|0;Bob|8|1;");
  FakePlatform platform;
  EXPECT_EQ(EndCode([&] { Scan(Checked(platform)); }), 106);
  // The message gives the file but not the line; the line is found through problem() of an
  // unchecked scan.
  EXPECT_EQ(platform.screen, "File error 106 (Invalid numeric format): Users.Idx\r\n");
}

TEST(IndexScanner, ReadFailure) {
  TempDir dir;
  WriteFile("Users.Idx", "Ann\r\n57\r\n1\r\n~~~~\r\n");
  ScopedFault fault;
  fault.Fail(FileCall::kRead, "Users.Idx", 5);
  // The file holds a whole entry, yet none is returned: once a read has failed, Next returns false
  // and does not pass on lines that may be incomplete.
  EXPECT_EQ(Scan(Unchecked(fault)), "");
  FakePlatform platform;
  EXPECT_EQ(EndCode([&] { Scan(Checked(platform)); }), 5);
  EXPECT_EQ(platform.screen, "File error 5 (Input/output error): Users.Idx\r\n");
}

TEST(FindUserEntry, ExactNameFromTheFirstLine) {
  TempDir dir;
  // The first "~~~~" stands before both Ann Smith entries, so the search has to read on past it.
  // Of the two, the first (57) must win over the second (99).
  WriteFile("Users.Idx",
            "ann smith\r\n12\r\n1\r\n~~~~\r\n"
            "Ann Smith\r\n57\r\n3\r\nAnn Smith\r\n99\r\n1\r\n~~~~\r\n");
  struct Row {
    const char* name;
    std::string entry;
  };
  const Row rows[] = {
      {"Ann Smith", "Ann Smith|57|3"},
      {"ann smith", "ann smith|12|1"},
      {"ANN SMITH", "none"},
      {"~~~~", "none"},
      {"", "none"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::optional<IndexEntry> found = FindUserEntry(Unchecked(PosixFiles()), row.name);
    // Turns a missing result into "none", so that found and not found are compared in the same
    // way.
    EXPECT_EQ(found ? found->userName + "|" + found->userRecord + "|" +
                          std::to_string(found->listingCount)
                    : "none",
              row.entry);
  }
}

TEST(FindUserEntry, EmptyIndexes) {
  for (const char* bytes : {"", "~~~~\r\n"}) {
    SCOPED_TRACE(bytes);
    TempDir dir;
    WriteFile("Users.Idx", bytes);
    FakePlatform platform;
    // A file of no bytes is no failure, so even a checked search returns nothing and does not end
    // the program, as it would for a missing file.
    EXPECT_FALSE(FindUserEntry(Checked(platform), "~~~~"));
    EXPECT_FALSE(FindUserEntry(Unchecked(PosixFiles()), ""));
  }
}

TEST(RecordNumberText, PlainDecimal) {
  struct Row {
    const char* line;
    const char* text;
  };
  // Every spelling of one number names the same files; a line that is not a
  // number names none.
  const Row rows[] = {{"57", "57"}, {" 057", "57"}, {"57 ", "57"}, {"+57", "57"}, {"0", "0"},
                      {"-3", "-3"}, {"x7", ""}, {"", ""}, {"  ", ""}, {"32768", ""}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(RecordNumberText(IndexEntry{"Ann", row.line, "1", 1}), row.text);
  }
}

TEST(ReplaceIndex, RewrittenIndex) {
  struct Row {
    const char* name;
    std::string bytes;
    std::string rewritten;
  };
  // IndexCopy writes the stored lines and not the numbers read from them: "+012 " keeps its sign,
  // zero and blank, and "-2" stays although the scan reads it as 0 listings.
  const Row rows[] = {
      {"an empty index", "", "~~~~\r\n"},
      {"only the terminator", "~~~~\r\n", "~~~~\r\n"},
      {"entries as their lines stand, one terminator",
       "~~~~\r\nAnn Smith\r\n 57\r\n 3\r\n~~~~\r\n~~~~\r\nbob\r\n+012 \r\n-2\r\n~~~~\r\n~~~~\r\n",
       "Ann Smith\r\n 57\r\n 3\r\nbob\r\n+012 \r\n-2\r\n~~~~\r\n"},
      {"lone CR line ends become CR LF", "Ann\r57\r2\r", "Ann\r\n57\r\n2\r\n~~~~\r\n"},
      {"lone LF line ends become CR LF", "Ann Lee\n57\n1\nBob\n58\n1\n~~~~\n",
       "Ann Lee\r\n57\r\n1\r\nBob\r\n58\r\n1\r\n~~~~\r\n"},
      {"nothing after Ctrl-Z", "Ann\r\n57\r\n1\r\n~~~~\r\n\x1A" "junk\r\n",
       "Ann\r\n57\r\n1\r\n~~~~\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    WriteFile("Users.Idx", row.bytes);
    FakePlatform platform;
    Rewrite(platform);
    EXPECT_EQ(ReadFile("Users.Idx"), row.rewritten);
    // Temp.Idx is gone because it was renamed, not copied.
    EXPECT_EQ(ListDir(), "Users.Idx");
    EXPECT_EQ(platform.screen, "");
  }
}

TEST(ReplaceIndex, TakesThePlaceOfTheCaseVariant) {
  TempDir dir;
  WriteFile("users.idx", "Ann\r\n57\r\n1\r\n~~~~\r\n");
  WriteFile("TEMP.IDX", "Bob\r\n8\r\n2\r\n~~~~\r\n");
  FakePlatform platform;
  ReplaceIndex(platform);
  // Both names are matched without regard to case, and the name already on disk is kept. A rename
  // to the exact spelling "Users.Idx" would leave two indexes side by side where file names differ
  // by case.
  EXPECT_EQ(ListDir(), "users.idx");
  EXPECT_EQ(ReadFile("users.idx"), "Bob\r\n8\r\n2\r\n~~~~\r\n");
  EXPECT_EQ(platform.screen, "");
}

TEST(ReplaceIndex, FailureKeepsTheOldIndex) {
  const std::string oldIndex = "Ann\r\n57\r\n1\r\n~~~~\r\n";
  const std::string newIndex = "Ann\r\n57\r\n2\r\n~~~~\r\n";
  struct Row {
    const char* name;
    bool tempThere;
    std::string screen;
    std::string files;
  };
  // The same failed rename is told in two ways: ReplaceIndex looks whether Temp.Idx exists and
  // writes the erase message only when it does.
  const Row rows[] = {
      {"the old index cannot be replaced", true,
       "Temp File Erase Failure!\r\nTemp File Rename Failure!\r\n", "Temp.Idx Users.Idx"},
      {"no new index", false, "Temp File Rename Failure!\r\n", "Users.Idx"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    WriteFile("Users.Idx", oldIndex);
    if (row.tempThere) WriteFile("Temp.Idx", newIndex);
    ScopedFault fault;
    fault.Fail(FileCall::kRename, "Temp.Idx", 5);
    FakePlatform platform;
    ReplaceIndex(platform);
    EXPECT_EQ(platform.screen, row.screen);
    // The caller sees neither message; both go to the local screen.
    EXPECT_EQ(platform.serial + platform.console, "");
    EXPECT_EQ(ReadFile("Users.Idx"), oldIndex);
    EXPECT_EQ(ListDir(), row.files);
    // In the first row the new index survives in Temp.Idx. In the second there is no such file,
    // and ReadFile gives an empty string.
    EXPECT_EQ(ReadFile("Temp.Idx"), row.tempThere ? newIndex : "");
  }
}

TEST(ReplaceIndex, UsersIdxIntactWhenWritingTempIdxFails) {
  // Each of these calls comes before the rename, so a checked failure in any of them ends Rewrite
  // with the old index untouched.
  for (FileCall call : {FileCall::kCreate, FileCall::kWrite, FileCall::kSync, FileCall::kClose}) {
    SCOPED_TRACE(static_cast<int>(call));
    TempDir dir;
    const std::string oldIndex = "Ann\r\n57\r\n1\r\nBob\r\n8\r\n2\r\n~~~~\r\n";
    WriteFile("Users.Idx", oldIndex);
    ScopedFault fault;
    fault.Fail(call, "Temp.Idx", 28);
    FakePlatform platform;
    EXPECT_EQ(EndCode([&] { Rewrite(platform); }), 28);
    EXPECT_EQ(platform.screen, "File error 28 (No space left on device): Temp.Idx\r\n");
    EXPECT_EQ(ReadFile("Users.Idx"), oldIndex);
  }
}

TEST(CreateTempIndex, FlushedToDiskWhenClosed) {
  TempDir dir;
  ScopedFault fault;
  fault.Fail(FileCall::kSync, "Temp.Idx", 5);
  TextWriter temp(Unchecked(fault));
  EXPECT_EQ(CreateTempIndex(temp), 0);
  IndexCopy(temp, IndexEntry{"Ann", "57", "1", 1});
  EndIndex(temp);
  // Creating succeeded, so the sync error can first show here. A writer without the synced mode
  // would have no sync to fail, and this is what ties CreateTempIndex to that mode.
  EXPECT_EQ(temp.Close(), 5);
}

// An entry whose name itself begins with a byte-order mark's bytes, moved to
// the top of the index by a rewrite, keeps them: the next reading takes only
// the mark the writer put before it (it used to take the name's own bytes,
// and the caller lost the entry).
TEST(IndexCopy, AFirstNameThatBeginsLikeAByteOrderMarkKeepsItsBytes) {
  TempDir dir;
  const std::string name = std::string(kByteOrderMark) + "~~l";
  TextWriter temp(Unchecked(PosixFiles()));
  ASSERT_EQ(CreateTempIndex(temp), 0);
  IndexCopy(temp, IndexEntry{name, "0", "2", 2});
  // The file is no longer at its start, so this name gets no extra mark, though it begins with the
  // same bytes.
  IndexCopy(temp, IndexEntry{name, "1", "1", 1});
  EndIndex(temp);
  ASSERT_EQ(temp.Close(), 0);
  EXPECT_EQ(ReadFile("Temp.Idx"), std::string(kByteOrderMark) + name + "\r\n0\r\n2\r\n" + name +
                                      "\r\n1\r\n1\r\n~~~~\r\n");
  IndexScanner index(Unchecked(PosixFiles()), "Temp.Idx");
  IndexEntry entry;
  ASSERT_TRUE(index.Next(entry));
  EXPECT_EQ(entry.userName, name);
  ASSERT_TRUE(index.Next(entry));
  EXPECT_EQ(entry.userName, name);
}

// The mark takes none of the first line's characters: a name of the most a
// line keeps, moved to the top by a rewrite and written after a mark, reads
// back whole (it lost its last three characters, and the fuzz target its
// model of the rewrite).
TEST(IndexCopy, ALongestFirstNameAfterTheMarkReadsBackWhole) {
  TempDir dir;
  // The name is exactly kMaxTextLength bytes, three of them the mark's. With the mark added before
  // it, the line on disk is three bytes longer than that.
  const std::string name = std::string(kByteOrderMark) + std::string(kMaxTextLength - 3, 'x');
  TextWriter temp(Unchecked(PosixFiles()));
  ASSERT_EQ(CreateTempIndex(temp), 0);
  IndexCopy(temp, IndexEntry{name, "0", "2", 2});
  EndIndex(temp);
  ASSERT_EQ(temp.Close(), 0);
  IndexScanner index(Unchecked(PosixFiles()), "Temp.Idx");
  IndexEntry entry;
  ASSERT_TRUE(index.Next(entry));
  EXPECT_EQ(entry.userName, name);
  // The record line must follow directly, with no rest of the long name read in its place.
  EXPECT_EQ(entry.userRecord, "0");
  EXPECT_TRUE(index.byteOrderMark());
}

}  // namespace
}  // namespace dialbook
