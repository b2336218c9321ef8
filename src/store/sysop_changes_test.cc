// --remove and --import as store operations on a real directory: the files
// they leave, byte for byte, and the entries they must not touch.
#include "store/sysop_changes.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace dialbook
