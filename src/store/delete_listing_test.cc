/*
 * Feeds DeleteListing the caller's keys through a fake platform and compares whole strings: what
 * the caller was sent, what the screen got and which files are left, so even a changed colour code
 * or an extra redraw fails a test. Two tests make one file call fail, take the program's end code,
 * and then run recovery on a second fake platform, which finds the files as the first one left
 * them. The fault's scope ends before recovery starts, so the second door runs without it.
 */
#include "store/delete_listing.h"

#include "doorio/testing/end_code.h"
#include "doorio/testing/fault_injection.h"
#include "store/changes/change_recovery.h"
#include "store/changes/change_session.h"
#include "store/testing/operations_fixture.h"

namespace dialbook {
namespace {

struct DeleteListingTest : OperationsTest {};

const std::string kNothingSavedLine =
    "      \x1b[1;31;40m" + std::string(kNothingSaved) + "\x1b[1;33;40m\r\n";
const std::string kFinishedLaterLine =
    "      \x1b[1;31;40m" + std::string(kFinishedLater) + "\x1b[1;33;40m\r\n";

const std::string kRedNoEntries =
    "      \x1b[1;31;40mYou Have No Entries In The BBS List!\x1b[1;30;40m\r\n"
    "      \x1b[1;31;40mPress Return To Continue\x1b[1;33;40m\r\n";

// What the picker sends before an answer. The tests append the echo themselves: the Return that
// ends an answer is not echoed, so "2\r" adds just "2".
std::string List(const std::vector<std::string>& names) {
  std::string text = "\x1b[1;33;40m\r\n";
  for (std::size_t n = 0; n < names.size(); ++n) {
    text += " " + std::to_string(n + 1) + ". " + names[n] + "\r\n";
  }
  return text + " \r\nEnter Number of BBS to Delete (0 quits):  ";
}

// Deleting 2 of 4 moves Three to number 2 and Four to number 3, and takes Ann's count from 4 to 3.
// An index entry is three lines (name, record number, count), and the entries around hers must
// keep their places.
TEST_F(DeleteListingTest, SecondOfFourRenamesTheRestDown) {
  AddUser("Bob", "12", {"Bob's"});
  AddUser("Ann Smith", "57", {"One", "Two", "Three", "Four"});
  AddUser("Cy", "3", {"Cy's"});
  platform.serialInput = "2\r";
  DeleteListing(platform, context, config, working);
  EXPECT_EQ(platform.serial, List({"One", "Two", "Three", "Four"}) + "2");
  EXPECT_EQ(ReadFile("Users.Idx"), "Bob\r\n12\r\n1\r\nAnn Smith\r\n57\r\n3\r\nCy\r\n3\r\n1\r\n~~~~\r\n");
  EXPECT_EQ(ReadFile("U57-1.BBS"), ListingText("One"));
  EXPECT_EQ(ReadFile("U57-2.BBS"), ListingText("Three"));
  EXPECT_EQ(ReadFile("U57-3.BBS"), ListingText("Four"));
  // The whole directory is compared, so a leftover U57-4.BBS, Temp.Idx, moving name or journal
  // fails here. The lock file does stay behind.
  EXPECT_EQ(ListDir(),
            "Dialbook.lck Enter.ans Enter1.ans Full.txt Header.Ans Short.txt U12-1.BBS U3-1.BBS U57-1.BBS "
            "U57-2.BBS U57-3.BBS Users.Idx");
  EXPECT_EQ(platform.screen, "");
}

// With the choice equal to the count nothing has to move down: the file is erased and the count
// goes from 2 to 1.
TEST_F(DeleteListingTest, LastNumberedRenamesNothing) {
  AddUser("Ann Smith", "57", {"One", "Two"});
  platform.serialInput = "2\r";
  DeleteListing(platform, context, config, working);
  EXPECT_EQ(ReadFile("Users.Idx"), "Ann Smith\r\n57\r\n1\r\n~~~~\r\n");
  EXPECT_EQ(ReadFile("U57-1.BBS"), ListingText("One"));
  EXPECT_FALSE(Exists("U57-2.BBS"));
}

// A count that would reach 0 takes the entry's three lines out of the index instead of storing a
// zero.
TEST_F(DeleteListingTest, OnlyListingDropsTheEntryAndKeepsTheOthersOrder) {
  AddUser("Bob", "12", {"Bob's"});
  AddUser("Ann Smith", "57", {"One"});
  AddUser("Cy", "3", {"Cy's"});
  platform.serialInput = "1\r";
  DeleteListing(platform, context, config, working);
  EXPECT_EQ(ReadFile("Users.Idx"), "Bob\r\n12\r\n1\r\nCy\r\n3\r\n1\r\n~~~~\r\n");
  EXPECT_FALSE(Exists("U57-1.BBS"));
  // Name, padding and phone number fill 70 columns: 5 for Bob's, 51 spaces and 14 for the number.
  // The ^5 and ^4 codes are not part of that sum.
  EXPECT_EQ(ReadFile("Short.txt"),
            "^5Try Some of These Other BBSES @C!\r\n^4" + std::string(71, '\xC4') +
                "\r\n^5Bob's" + std::string(70 - 5 - 14, ' ') + "(212) 555-1234\r\n^4" +
                std::string(71, '\xC4') + "\r\n^5Cy's" + std::string(70 - 4 - 14, ' ') +
                "(212) 555-1234\r\n^4" + std::string(71, '\xC4') + "\r\n");
}

TEST_F(DeleteListingTest, UnusableAnswersAskAgainAndZeroLeaves) {
  AddUser("Ann Smith", "57", {"One", "Two", "Three", "Four"});
  const std::string before = ReadFile("Users.Idx");
  platform.serialInput = "9\r-1\rx\r\r0\r";
  DeleteListing(platform, context, config, working);
  const std::string list = List({"One", "Two", "Three", "Four"});
  // The two lists in a row come from the empty answer, which echoes nothing.
  EXPECT_EQ(platform.serial, list + "9" + list + "-1" + list + "x" + list + list + "0");
  EXPECT_EQ(ReadFile("Users.Idx"), before);
  // No lock file, journal or bulletins: a caller who leaves with 0 has not begun a change.
  EXPECT_EQ(ListDir(),
            "Enter.ans Enter1.ans Header.Ans U57-1.BBS U57-2.BBS U57-3.BBS U57-4.BBS Users.Idx");
}

TEST_F(DeleteListingTest, NoEntryWaitsForReturn) {
  // The small s matters: names are matched by case, so this entry is not the caller's.
  AddUser("Ann smith", "57", {"One"});
  const std::string before = ReadFile("Users.Idx");
  platform.serialInput = "x \r";
  DeleteListing(platform, context, config, working);
  // The x and the space are swallowed without an echo until Return arrives; Edit, by contrast,
  // leaves on any key.
  EXPECT_EQ(platform.serial, kRedNoEntries);
  EXPECT_EQ(platform.serialInput, "");
  EXPECT_EQ(ReadFile("Users.Idx"), before);
  EXPECT_FALSE(Exists("Temp.Idx"));
}

TEST_F(DeleteListingTest, NewIndexThatCannotBeWrittenChangesNothing) {
  AddUser("Ann Smith", "57", {"One", "Two", "Three"});
  const std::string before = ReadFile("Users.Idx");
  {
    ScopedFault fault(platform.Env());
    // The new index is written before a listing file is touched, so a failure at this point can
    // still be undone in full.
    fault.Fail(FileCall::kWrite, "Temp.Idx", 28);
    platform.serialInput = "1\r";
    EXPECT_EQ(EndCode([&] { DeleteListing(platform, context, config, working); }), 28);
  }
  EXPECT_EQ(platform.serial, List({"One", "Two", "Three"}) + "1" + kNothingSavedLine);
  EXPECT_EQ(platform.screen,
            "Temp File Write Failure!\r\nFile error 28 (No space left on device): Temp.Idx\r\n");
  EXPECT_EQ(platform.errorReports, "File error 28 (No space left on device): Temp.Idx (write)\n");
  EXPECT_EQ(ReadFile("Users.Idx"), before);
  EXPECT_EQ(ReadFile("U57-1.BBS"), ListingText("One"));
  EXPECT_EQ(ReadFile("U57-2.BBS"), ListingText("Two"));
  EXPECT_EQ(ReadFile("U57-3.BBS"), ListingText("Three"));
  // The next door undoes what was begun.
  FakePlatform next;
  RecoverAtStart(next, config);
  // Neither a journal nor Temp.Idx remains, and the bulletins were written even though the
  // listings are unchanged.
  EXPECT_EQ(ListDir(), "Dialbook.lck Enter.ans Enter1.ans Full.txt Header.Ans Short.txt U57-1.BBS "
                       "U57-2.BBS U57-3.BBS Users.Idx");
  EXPECT_EQ(ReadFile("Users.Idx"), before);
}

// Today's door went on after the failed erase of the last listing, ended
// with 0 and left it uncounted.
TEST_F(DeleteListingTest, EraseFailureIsReportedAndFinishedByTheNextDoor) {
  AddUser("Ann Smith", "57", {"One", "Two"});
  {
    ScopedFault fault(platform.Env());
    // The erase comes before Temp.Idx replaces Users.Idx, so this stop leaves both files and the
    // old count of 2. The next door goes forward from there instead of undoing.
    fault.Fail(FileCall::kErase, "U57-2.BBS", 5);
    platform.serialInput = "2\r";
    EXPECT_EQ(EndCode([&] { DeleteListing(platform, context, config, working); }), 5);
  }
  EXPECT_EQ(platform.serial, List({"One", "Two"}) + "2" + kFinishedLaterLine);
  EXPECT_EQ(platform.screen,
            "BBS File Erase Failure!\r\nFile error 5 (Input/output error): U57-2.BBS\r\n");
  EXPECT_EQ(platform.errorReports, "File error 5 (Input/output error): U57-2.BBS (erase)\n");
  FakePlatform next;
  RecoverAtStart(next, config);
  EXPECT_EQ(next.screen, "");
  EXPECT_EQ(ReadFile("Users.Idx"), "Ann Smith\r\n57\r\n1\r\n~~~~\r\n");
  EXPECT_EQ(ListDir(), "Dialbook.lck Enter.ans Enter1.ans Full.txt Header.Ans Short.txt U57-1.BBS "
                       "Users.Idx");
}

TEST_F(DeleteListingTest, CountedFileThatIsMissingShowsWithAnEmptyName) {
  AddUser("Ann Smith", "57", {"One", "Two"});
  std::remove("U57-1.BBS");
  // The list follows the index count, not the files present, so the missing listing keeps its
  // number and Two is still 2.
  platform.serialInput = "0\r";
  DeleteListing(platform, context, config, working);
  EXPECT_EQ(platform.serial,
            "\x1b[1;33;40m\r\n 1. \r\n 2. Two\r\n \r\nEnter Number of BBS to Delete (0 quits):  0");
}

}  // namespace
}  // namespace dialbook
