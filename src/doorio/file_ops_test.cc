/*
 * Runs name lookup, rename, erase and buffered output against real files in a temporary directory,
 * and reads the directory back to check both content and leftovers. Each test declares its TempDir
 * first, because the bare names that follow are expected to land inside it. Output goes through
 * Create, Write and Close in that order; several tests ignore the first two results, since the
 * first error is kept and Close returns it.
 */
#include "doorio/file_ops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "doorio/testing/fault_injection.h"
#include "doorio/testing/temp_dir.h"

namespace dialbook {
namespace {

TEST(ResolveName, FindsCaseVariants) {
  TempDir dir;
  WriteFile("DOOR.SYS", "");
  EXPECT_EQ(ResolveName(PosixFiles(), "Door.sys"), "DOOR.SYS");
  EXPECT_EQ(ResolveName(PosixFiles(), "door.sys"), "DOOR.SYS");
  // Only the last component is matched in another case; the directory part comes back as given.
  EXPECT_EQ(ResolveName(PosixFiles(), dir.path() + "/door.SYS"), dir.path() + "/DOOR.SYS");
  EXPECT_EQ(ResolveName(PosixFiles(), "Other.sys"), "Other.sys");
  WriteFile("hEaDeR.aNs", "");  // no common spelling: found by reading the directory
  EXPECT_EQ(ResolveName(PosixFiles(), "Header.Ans"), "hEaDeR.aNs");
  // A directory that cannot be read gives the path back unchanged, just like a name without a
  // match.
  EXPECT_EQ(ResolveName(PosixFiles(), "nodir/Door.sys"), "nodir/Door.sys");
}

TEST(ResolveName, ExactNameWinsOverAVariant) {
  TempDir dir;
  WriteFile("users.idx", "a");
  WriteFile("Users.Idx", "b");
  // Lower case is the first variant tried, so without the exact check beforehand this would give
  // users.idx.
  EXPECT_EQ(ResolveName(PosixFiles(), "Users.Idx"), "Users.Idx");
}

TEST(RenameFile, RenamesOverTheExistingCaseVariant) {
  TempDir dir;
  WriteFile("users.idx", "old");
  WriteFile("Temp.Idx", "new");
  // Both names are resolved: temp.idx finds Temp.Idx, and Users.Idx finds users.idx, so the old
  // file is overwritten under its own spelling.
  EXPECT_EQ(RenameFile(PosixFiles(), "temp.idx", "Users.Idx"), 0);
  EXPECT_EQ(ListDir(), "users.idx");
  EXPECT_EQ(ReadFile("users.idx"), "new");
}

TEST(EraseFile, ReportsTheErrorNumber) {
  TempDir dir;
  EXPECT_EQ(EraseFile(PosixFiles(), "missing"), 2);
  WriteFile("U1-1.bbs", "");
  EXPECT_EQ(EraseFile(PosixFiles(), "U1-1.BBS"), 0);
  EXPECT_EQ(ListDir(), "");
}

TEST(OutputFile, NewFileTakesTheDoorsSpellingAndAVariantIsRewrittenInPlace) {
  TempDir dir;
  OutputFile first(PosixFiles());
  first.Create("dbk.cfg", WriteMode::kInPlace);
  first.Write("a");
  EXPECT_EQ(first.Close(), 0);
  OutputFile second(PosixFiles());
  // Resolves to the existing dbk.cfg, so the finished replacement is renamed over that name and no
  // second spelling appears.
  second.Create("Dbk.cfg", WriteMode::kReplace);
  second.Write("b");
  EXPECT_EQ(second.Close(), 0);
  EXPECT_EQ(ListDir(), "dbk.cfg");
  EXPECT_EQ(ReadFile("dbk.cfg"), "b");
}

TEST(OutputFile, ReplaceThatFailsAtAnyStepLeavesTheOldFile) {
  for (FileCall call : {FileCall::kCreate, FileCall::kWrite, FileCall::kSync, FileCall::kClose,
                        FileCall::kRename}) {
    SCOPED_TRACE(static_cast<int>(call));
    TempDir dir;
    WriteFile("Users.Idx", "old");
    ScopedFault fault;
    fault.Fail(call, "Users.Idx", 28);
    OutputFile file(fault);
    file.Create("Users.Idx", WriteMode::kReplace);
    file.Write("new");
    EXPECT_EQ(file.Close(), 28);
    EXPECT_EQ(ReadFile("Users.Idx"), "old");
    // The old name alone must remain: a failed replacement also removes its temporary file.
    EXPECT_EQ(ListDir(), "Users.Idx");
  }
}

TEST(OutputFile, UnclosedReplaceIsDropped) {
  TempDir dir;
  {
    // The inner block ends without Close, so the destructor has dropped the temporary file before
    // the directory is listed.
    OutputFile file(PosixFiles());
    file.Create("Listing.BBS", WriteMode::kReplace);
    file.Write("half");
  }
  EXPECT_EQ(ListDir(), "");
}

}  // namespace
}  // namespace dialbook

namespace dialbook {
namespace {

// Today a FIFO blocked open() and /dev/zero never ended a line: only
// regular files are read, and anything else fails at once.
TEST(InputFile, ReadsOnlyRegularFiles) {
  TempDir dir;
  ASSERT_EQ(mkfifo("fifo", 0644), 0);
  ASSERT_EQ(symlink("/dev/zero", "zero"), 0);
  ASSERT_EQ(mkdir("folder", 0755), 0);
  WriteFile("plain", "text");
  // Links are judged by what they lead to: this one opens, while the one to a device is refused.
  ASSERT_EQ(symlink("plain", "link"), 0);
  struct Row {
    const char* name;
    int error;
  };
  for (const Row& row : {Row{"fifo", kErrorNotAFile}, Row{"zero", kErrorNotAFile},
                         Row{"/dev/null", kErrorNotAFile}, Row{"folder", EISDIR},
                         Row{"missing", ENOENT}, Row{"plain", 0}, Row{"link", 0}}) {
    SCOPED_TRACE(row.name);
    InputFile file(PosixFiles());
    EXPECT_EQ(file.Open(row.name), row.error);
    EXPECT_EQ(file.isOpen(), row.error == 0);
  }
}

// Files the door writes and then renames are created new, never through a
// link an attacker planted, and a link the sysop made is written through.
TEST(OutputFile, NeverWritesThroughAPlantedLinkButReplacesALinksTarget) {
  TempDir dir;
  WriteFile("victim", "keep");
  ASSERT_EQ(symlink("victim", "Temp.Idx"), 0);
  OutputFile temp(PosixFiles());
  ASSERT_EQ(temp.Create("Temp.Idx", WriteMode::kSynced, NameLookup::kExact), 0);
  temp.Write("new index");
  ASSERT_EQ(temp.Close(), 0);
  EXPECT_EQ(ReadFile("victim"), "keep");
  EXPECT_EQ(ReadFile("Temp.Idx"), "new index");

  ASSERT_EQ(symlink("victim", "bulletin"), 0);
  OutputFile bulletin(PosixFiles());
  ASSERT_EQ(bulletin.Create("bulletin", WriteMode::kReplace), 0);
  bulletin.Write("new bulletin");
  ASSERT_EQ(bulletin.Close(), 0);
  EXPECT_EQ(ReadFile("victim"), "new bulletin");
  char target[64] = {};
  // The count is the length of "victim", which shows that bulletin is still a link and not a file
  // put in its place.
  EXPECT_EQ(readlink("bulletin", target, sizeof target - 1), 6);
  EXPECT_EQ(ListDir(), "Temp.Idx bulletin victim");
}

}  // namespace
}  // namespace dialbook
