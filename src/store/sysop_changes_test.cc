// --remove and --import as store operations on a real directory: the files
// they leave, byte for byte, and the entries they must not touch.
#include "store/sysop_changes.h"

#include <gtest/gtest.h>

#include "listings/listing_dates.h"
#include "store/testing/operations_fixture.h"

namespace dialbook {
namespace {

struct SysopChangesTest : OperationsTest {
  // An entry whose count is below 1 holds no listings; the door keeps it as
  // it stands.
  void AddEmptyEntry(const std::string& user, const std::string& record, const std::string& count) {
    index += user + "\r\n" + record + "\r\n" + count + "\r\n";
    WriteFile("Users.Idx", index + "~~~~\r\n");
  }
};

TEST_F(SysopChangesTest, RemoveDropsOnlyTheEntriesItEmptiesAndKeepsTheOthersAsTheyStand) {
  AddEmptyEntry("Cy", " 3", "0");
  AddUser("Ann Smith", "57", {"One"});
  AddEmptyEntry("Di", "4", "-2");
  AddUser("Bob", "12", {"Bob's", "Bob's 2"});
  // The record as a sysop wrote it: the files are named with its number.
  index.replace(index.find("Bob\r\n12"), 7, "Bob\r\n012");
  WriteFile("Users.Idx", index + "~~~~\r\n");
  const ChangeOutcome outcome = RemoveListings(platform, config, {"57-1", "12-1"});
  EXPECT_EQ(outcome.problems, std::vector<std::string>{});
  EXPECT_EQ(ReadFile("Users.Idx"),
            "Cy\r\n 3\r\n0\r\nDi\r\n4\r\n-2\r\nBob\r\n012\r\n1\r\n~~~~\r\n");
  EXPECT_EQ(ReadFile("U12-1.BBS"), ListingText("Bob's 2"));
  EXPECT_EQ(ListDir(), "Enter.ans Enter1.ans Full.txt Header.Ans Short.txt U12-1.BBS Users.Idx");
}

TEST_F(SysopChangesTest, ImportCountsAnEntryThatHeldNoneFromOneAndKeepsTheOthersAsTheyStand) {
  AddEmptyEntry("Cy", " 3", "0");
  AddUser("Ann Smith", "57", {"One"});
  AddEmptyEntry("Di", "4", "-2");
  ImportedListing cy;
  cy.ownerName = "Cy";
  cy.ownerRecord = 3;
  cy.listing.boardName = "Cy's";
  const ChangeOutcome outcome = ImportListings(platform, config, {cy});
  EXPECT_EQ(outcome.problems, std::vector<std::string>{});
  EXPECT_EQ(outcome.added, 1);
  EXPECT_EQ(ReadFile("Users.Idx"),
            "Cy\r\n 3\r\n1\r\nAnn Smith\r\n57\r\n1\r\nDi\r\n4\r\n-2\r\n~~~~\r\n");
  EXPECT_EQ(ReadFile("U3-1.BBS").substr(0, 6), "Cy's\r\n");
}

// --verify's results go to the listings where they are when the check ends:
// found by id when a change moved them meanwhile; a listing gone, or moved
// without an id, is left out.
TEST_F(SysopChangesTest, CheckResultsFollowTheIdsAndLeaveOutListingsGone) {
  const ScopedToday today("2027-01-02");
  AddUser("Ann Smith", "57", {"One", "Two", "Three"});
  WriteFile("U57-1.BBS", FourteenLines("One") + "\x1a" "Id: 0000000A\r\n");
  WriteFile("U57-2.BBS", FourteenLines("Two") + "\x1a" "Id: 0000000B\r\nAnswered: 2026-12-01\r\n");
  WriteFile("U57-3.BBS", FourteenLines("Three"));
  const std::vector<CheckedBoard> found = {{"U57-1.BBS", "0000000A", "One", true},
                                           {"U57-2.BBS", "0000000B", "Two", false},
                                           {"U57-3.BBS", "", "Three", true},
                                           {"U57-9.BBS", "0000000Z", "Gone", true}};
  // Meanwhile the sysop removes the first: the others move down.
  ASSERT_EQ(RemoveListings(platform, config, {"57-1"}).problems, std::vector<std::string>{});
  const std::string three = ReadFile("U57-2.BBS");
  EXPECT_EQ(StoreCheckResults(platform, config, found, "2027-01-02"), 1);
  EXPECT_EQ(ReadFile("U57-1.BBS"), FourteenLines("Two") + "\x1a" "Id: 0000000B\r\n"
                                   "Answered: 2026-12-01\r\nChecked: 2027-01-02\r\n"
                                   "Silent: 2027-01-02\r\n");
  EXPECT_EQ(ReadFile("U57-2.BBS"), three);
  EXPECT_EQ(ListDir(), "Enter.ans Enter1.ans Full.txt Header.Ans Short.txt U57-1.BBS U57-2.BBS "
                       "Users.Idx");

  // Where nothing moved, a listing without an id is found by its file and
  // name (and is given an id first, as every change gives one).
  const std::vector<CheckedBoard> again = {{"U57-2.BBS", "", "Three", true}};
  WriteFile("U57-2.BBS", FourteenLines("Three"));
  EXPECT_EQ(StoreCheckResults(platform, config, again, "2027-01-02"), 1);
  const std::string checked = ReadFile("U57-2.BBS");
  const std::string start = FourteenLines("Three") + "\x1a" "Id: ";
  const std::string end = "\r\nAnswered: 2027-01-02\r\nChecked: 2027-01-02\r\n";
  ASSERT_EQ(checked.size(), start.size() + 8 + end.size());
  EXPECT_EQ(checked.substr(0, start.size()), start);
  EXPECT_EQ(checked.substr(start.size() + 8), end);
}

}  // namespace
}  // namespace dialbook
