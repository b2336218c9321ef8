#include "doorio/file_ops.h"

#include <gtest/gtest.h>

#include "doorio/testing/fault_injection.h"
#include "doorio/testing/temp_dir.h"

namespace dialbook {
namespace {

TEST(ResolveName, FindsCaseVariants) {
  TempDir dir;
  WriteFile("DOOR.SYS", "");
  EXPECT_EQ(ResolveName("Door.sys"), "DOOR.SYS");
  EXPECT_EQ(ResolveName("door.sys"), "DOOR.SYS");
  EXPECT_EQ(ResolveName(dir.path() + "/door.SYS"), dir.path() + "/DOOR.SYS");
  EXPECT_EQ(ResolveName("Other.sys"), "Other.sys");
  WriteFile("hEaDeR.aNs", "");  // no common spelling: found by reading the directory
  EXPECT_EQ(ResolveName("Header.Ans"), "hEaDeR.aNs");
  EXPECT_EQ(ResolveName("nodir/Door.sys"), "nodir/Door.sys");
}

TEST(ResolveName, ExactNameWinsOverAVariant) {
  TempDir dir;
  WriteFile("users.idx", "a");
  WriteFile("Users.Idx", "b");
  EXPECT_EQ(ResolveName("Users.Idx"), "Users.Idx");
}

TEST(RenameFile, RenamesOverTheExistingCaseVariant) {
  TempDir dir;
  WriteFile("users.idx", "old");
  WriteFile("Temp.Idx", "new");
  EXPECT_EQ(RenameFile("temp.idx", "Users.Idx"), 0);
  EXPECT_EQ(ListDir(), "users.idx");
  EXPECT_EQ(ReadFile("users.idx"), "new");
}

TEST(EraseFile, ReportsTheErrorNumber) {
  TempDir dir;
  EXPECT_EQ(EraseFile("missing"), 2);
  WriteFile("U1-1.bbs", "");
  EXPECT_EQ(EraseFile("U1-1.BBS"), 0);
  EXPECT_EQ(ListDir(), "");
}

TEST(OutputFile, NewFileTakesTheDoorsSpellingAndAVariantIsRewrittenInPlace) {
  TempDir dir;
  OutputFile first;
  first.Create("dbk.cfg", WriteMode::kInPlace);
  first.Write("a");
  EXPECT_EQ(first.Close(), 0);
  OutputFile second;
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
    OutputFile file;
    file.Create("Users.Idx", WriteMode::kReplace);
    file.Write("new");
    EXPECT_EQ(file.Close(), 28);
    EXPECT_EQ(ReadFile("Users.Idx"), "old");
    EXPECT_EQ(ListDir(), "Users.Idx");
  }
}

TEST(OutputFile, UnclosedReplaceIsDropped) {
  TempDir dir;
  {
    OutputFile file;
    file.Create("Listing.BBS", WriteMode::kReplace);
    file.Write("half");
  }
  EXPECT_EQ(ListDir(), "");
}

}  // namespace
}  // namespace dialbook
