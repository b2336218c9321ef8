// A full disk (or a file that cannot be written) during a change: the
// failure ends the program as a checked failure, and what was stored stays.
#include <map>

#include "doorio/testing/end_code.h"
#include "doorio/testing/fault_injection.h"
#include "store/add_listing.h"
#include "store/changes/change_journal.h"
#include "store/edit_listing.h"
#include "store/testing/operations_fixture.h"

namespace dialbook {
namespace {

constexpr int kNoSpace = 28;

struct DiskFullTest : OperationsTest {
  std::string AddKeys() {
    return "Two\rSysop of Two\r2125551234" "24 hours\rNew York\rV.34\rYNYNY" "About Two\rMore\rY";
  }
};

TEST_F(DiskFullTest, AddKeepsTheOldIndexWhenItsFilesCannotBeWritten) {
  for (const char* file : {"Temp.Idx", "U57-2.BBS"}) {
    SCOPED_TRACE(file);
    AddUser("Ann Smith", "57", {"One"});
    index.clear();
    std::remove(kJournalFileName);  // left by the row before, which a next door would finish
    WriteFile("Short.txt", "old bulletin\r\n");
    ScopedFault fault;
    fault.Fail(FileCall::kWrite, file, kNoSpace);
    FakePlatform caller;
    caller.serialInput = AddKeys();
    EXPECT_EQ(EndCode([&] { AddListing(caller, context, config, working); }), kNoSpace);
    EXPECT_EQ(caller.screen, "File error 28 (No space left on device): " + std::string(file) + "\r\n");
    EXPECT_EQ(ReadFile("Users.Idx"), "Ann Smith\r\n57\r\n1\r\n~~~~\r\n");
    EXPECT_EQ(ReadFile("U57-1.BBS"), ListingText("One"));
    EXPECT_FALSE(Exists("U57-2.BBS"));
    EXPECT_EQ(ReadFile("Short.txt"), "old bulletin\r\n");
  }
}

TEST_F(DiskFullTest, BulletinThatCannotBeWrittenLeavesTheListingStoredAndTheOldBulletin) {
  AddUser("Ann Smith", "57", {"One"});
  WriteFile("Full.txt", "old full\r\n");
  ScopedFault fault(platform.Env());
  fault.Fail(FileCall::kWrite, "Full.txt", kNoSpace);
  platform.serialInput = AddKeys();
  EXPECT_EQ(EndCode([&] { AddListing(platform, context, config, working); }), kNoSpace);
  EXPECT_EQ(ReadFile("Users.Idx"), "Ann Smith\r\n57\r\n2\r\n~~~~\r\n");
  EXPECT_EQ(ReadFile("U57-2.BBS"), FourteenLines("Two") + "\x1AId: 10000000\r\nCreated: " +
                                      kTestDay + "\r\nUpdated: " + kTestDay + "\r\n");
  EXPECT_EQ(ReadFile("Full.txt"), "old full\r\n");
  // The journal stays, so the next door rebuilds the bulletins.
  EXPECT_TRUE(Exists(kJournalFileName));
}

TEST_F(DiskFullTest, EditKeepsTheOldListing) {
  AddUser("Ann Smith", "57", {"One"});
  ScopedFault fault(platform.Env());
  fault.Fail(FileCall::kSync, "U57-1.BBS", kNoSpace);
  platform.serialInput = "1\r1Changed\rQ";
  EXPECT_EQ(EndCode([&] { EditListing(platform, context, config, working); }), kNoSpace);
  EXPECT_EQ(ReadFile("U57-1.BBS"), ListingText("One"));
  EXPECT_EQ(ListDir(), "Dialbook.jnl Dialbook.lck Enter.ans Enter1.ans Header.Ans U57-1.BBS Users.Idx");
}

}  // namespace
}  // namespace dialbook
