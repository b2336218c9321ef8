/*
 * Runs the View screen against index and listing files written for each test, with the caller's
 * keys queued in advance, and compares the bytes sent to the caller with text put together here.
 * AddUser writes the index and the files, serialInput holds the typed answers, and ViewListings
 * goes from the picker to the card of the board picked. The helpers rebuild the picker page and
 * the card on their own, so a change to a layout in the View code has to be made here as well.
 * Answers are echoed without their Enter, which is why the expected text joins each one straight
 * to what follows.
 */
#include "store/view_listings.h"

#include "store/testing/operations_fixture.h"

namespace dialbook {
namespace {

struct ViewListingsTest : OperationsTest {};

// Labels for slots from 1, naming boards "<prefix><n>" for n in [first, last].
std::string Page(const std::string& prefix, int first, int last) {
  // Slots restart at 1 whatever `first` is. Slots 1 to 20 go down column 1 and 21 to 40 down
  // column 40, so slot 21 is at row 1, column 40.
  std::string text;
  for (int n = first, slot = 1; n <= last; ++n, ++slot) {
    const std::string position = slot <= 20 ? std::to_string(slot) + ";1H"
                                            : std::to_string(slot - 20) + ";40H";
    // Numbers below 10 get a leading space so that the names line up: " 9. " is as wide as "10. ".
    text += "\x1b[" + position + (slot < 10 ? " " : "") + std::to_string(slot) + ". " + prefix +
            std::to_string(n) + "\r\n";
  }
  return text;
}

// AddUser writes the nth name to the owner's nth file, so "A12" is also the twelfth listing of its
// owner.
std::vector<std::string> Names(const std::string& prefix, int count) {
  std::vector<std::string> names;
  for (int n = 1; n <= count; ++n) names.push_back(prefix + std::to_string(n));
  return names;
}

// The clear and the colour that ViewListings sends once, before the picker. Turning a page sends
// the clear alone, so later pages are expected after a bare "\x1b[2J" and not after kTop.
const std::string kTop = "\x1b[2J\x1b[1;33;40m";
const std::string kAskPage = "\x1b[22;1HEnter Number of BBS to View (0 quits/Enter Next Page): ";
const std::string kAskLast = "\x1b[22;1HEnter Number of BBS to View (0 quits): ";
const std::string kRule = "\x1b[1;34;40m" + std::string(75, '\xC4') + "\x1b[1;33;40m\r\n";

// The screen of one listing written by ListingText, with its flags' line
// (50 characters) and what shows below the descriptions.
std::string Card(const std::string& name, const std::string& flags, const std::string& below) {
  // The left column is 41 wide: "BBS Name: " takes 10 and leaves 31, "Sysop   : Sysop of " takes
  // 19 and leaves 22. A name longer than 22 characters would wrap the unsigned subtraction and
  // make the string constructor throw.
  return "\x1b[2J[header]\r\n" + kRule + "BBS Name: " + name +
         std::string(31 - name.size(), ' ') + "Location: New York\r\n"
         "Sysop   : Sysop of " + name + std::string(22 - name.size(), ' ') +
         "Hours   : 24 hours\r\n"
         "Tel No  : (212) 555-1234                 Modem   : V.34\r\n"
         "\x1b[1;31;40;5m" + flags + "\x1b[0m\r\n"
         "\x1b[1;33;40mDescription 1: About " + name + "\r\n"
         "Description 2: More\r\n" +
         below + kRule + "Press  <ENTER>  To Continue...\r\n";
}

TEST_F(ViewListingsTest, ShowsTheChosenListingInFull) {
  AddUser("Bob", "12", {"Bob's"});
  AddUser("Ann Smith", "57", {"One", "Two"});
  // Has to follow AddUser, which writes each file with the default flags and would overwrite this
  // one.
  WriteFile("U57-2.BBS", ListingText("Two", "YYYYY"));
  WriteFile("Header.asc", "[plain header]\r\n");
  // "x" is refused and asked again. 3 counts across owners: Bob holds 1, so it is the second
  // listing of record 57. On the card "a" and "b" are read and dropped until Enter ends it.
  platform.serialInput = "x\r3\rab\r";
  ViewListings(platform, context, config, working);
  EXPECT_EQ(platform.serial,
            kTop + "\x1b[1;1H 1. Bob's\r\n\x1b[2;1H 2. One\r\n\x1b[3;1H 3. Two\r\n" + kAskLast +
                "x" + kAskLast + "3" + "\x1b[2J[header]\r\n" + kRule +
                "BBS Name: Two                            Location: New York\r\n"
                "Sysop   : Sysop of Two                   Hours   : 24 hours\r\n"
                "Tel No  : (212) 555-1234                 Modem   : V.34\r\n"
                "\x1b[1;31;40;5mFILES     DOORS     CD_ROM    FIDO      FREE      \x1b[0m\r\n"
                "\x1b[1;33;40mDescription 1: About Two\r\n"
                "Description 2: More\r\n" +
                kRule + "Press  <ENTER>  To Continue...\r\n");
  EXPECT_EQ(platform.serialInput, "");
  EXPECT_EQ(working.boardName, "Two");
}

TEST_F(ViewListingsTest, NoFlagsGiveFiftySpaces) {
  AddUser("Ann Smith", "57", {"One"});
  // An unset flag still fills its cell of 10 spaces, so five of them give 50 and not an empty
  // line.
  WriteFile("U57-1.BBS", ListingText("One", "NNNNN"));
  platform.serialInput = "1\r\r";
  ViewListings(platform, context, config, working);
  EXPECT_EQ(platform.serial,
            kTop + "\x1b[1;1H 1. One\r\n" + kAskLast + "1" + "\x1b[2J[header]\r\n" + kRule +
                "BBS Name: One                            Location: New York\r\n"
                "Sysop   : Sysop of One                   Hours   : 24 hours\r\n"
                "Tel No  : (212) 555-1234                 Modem   : V.34\r\n"
                "\x1b[1;31;40;5m" + std::string(50, ' ') + "\x1b[0m\r\n"
                "\x1b[1;33;40mDescription 1: About One\r\n"
                "Description 2: More\r\n" +
                kRule + "Press  <ENTER>  To Continue...\r\n");
}

TEST_F(ViewListingsTest, AddressesAndDaysShowBelowTheDescriptions) {
  AddUser("Ann Smith", "57", {"One"});
  // Starts from the 14 lines because this test writes the id and the fields after it by hand.
  // There is no SSH field, so its line must be left out of the card. "Added   : 2026-12-30" is 20
  // characters, padded with 21 spaces before "Changed".
  WriteFile("U57-1.BBS", FourteenLines("One", "NNNNN") +
                             "\x1AId: K7Q2M9XA\r\nTelnet: one.example.org:2323\r\n"
                             "Web: https://one.example.org/\r\nSoftware: Mystic\r\n"
                             "Created: 2026-12-30\r\nUpdated: 2027-01-02\r\n");
  platform.serialInput = "1\r\r";
  ViewListings(platform, context, config, working);
  EXPECT_EQ(platform.serial,
            kTop + "\x1b[1;1H 1. One\r\n" + kAskLast + "1" +
                Card("One", std::string(50, ' '),
                     "Telnet  : one.example.org:2323\r\n"
                     "Web     : https://one.example.org/\r\n"
                     "Software: Mystic\r\n"
                     "Added   : 2026-12-30                     Changed : 2027-01-02\r\n"));
}

TEST_F(ViewListingsTest, ACheckedBoardSaysWhatTheCheckFoundAndLongSilentOnesCanBeHidden) {
  const ScopedToday today("2027-01-02");
  AddUser("Ann Smith", "57", {"Dead", "Alive"});
  // The literal is split after \x1a because C would be read as one more hex digit of the escape;
  // the A of "Answered" below has the same problem.
  WriteFile("U57-1.BBS", FourteenLines("Dead") + "\x1a" "Checked: 2027-01-01\r\nSilent: 2026-11-01\r\n");
  WriteFile("U57-2.BBS", FourteenLines("Alive") + "\x1a" "Answered: 2027-01-01\r\n"
                                                 "Checked: 2027-01-01\r\n");
  // The default flags "YNYNY" light DOORS, CD_ROM and FREE, so the flag lines of the file are not
  // in the order of the cells on the card.
  auto shown = [](const std::string& name, const std::string& check) {
    return Card(name, "          DOORS     CD_ROM              FREE      ",
                "Checked : " + check + "\r\n");
  };
  platform.serialInput = "1\r\r";
  ViewListings(platform, context, config, working);
  // From 2026-11-01 to 2027-01-02 is 30 + 31 + 1 = 62 days, so this tests the limit itself, which
  // already hides a board.
  WriteFile("Dialbook.ini", "[verify]\nhide_silent_days = 62\n");  // silent 62 days: hidden
  // The hidden board takes no number: Alive moves up to 1, and the same answer must now open
  // U57-2.BBS.
  platform.serialInput += "1\r\r";
  ViewListings(platform, context, config, working);
  EXPECT_EQ(platform.serial,
            kTop + "\x1b[1;1H 1. Dead\r\n\x1b[2;1H 2. Alive\r\n" + kAskLast + "1" +
                shown("Dead", "silent since 2026-11-01") + kTop + "\x1b[1;1H 1. Alive\r\n" +
                kAskLast + "1" + shown("Alive", "answered on 2027-01-01"));
}

// Where the directory is shared: another board's listing says which board
// it came from, below what every listing shows.
TEST_F(ViewListingsTest, AnotherBoardsListingNamesItsBoard) {
  AddUser("@21:1/101", "30000", {"Far"});
  // Origin shows as "From"; the Version line has no place on the card.
  WriteFile("U30000-1.BBS", ListingText("Far", "NNNNN") +
                                "\x1AId: AAAAAAAA\r\nOrigin: 21:1/101\r\nVersion: 3\r\n");
  platform.serialInput = "1\r\r";
  ViewListings(platform, context, config, working);
  EXPECT_EQ(platform.serial,
            kTop + "\x1b[1;1H 1. Far\r\n" + kAskLast + "1" +
                Card("Far", std::string(50, ' '), "From    : 21:1/101\r\n"));
}

TEST_F(ViewListingsTest, NumbersRunFromOneOnEveryPage) {
  AddUser("Bob", "12", Names("B", 30));
  AddUser("Ann Smith", "57", Names("A", 15));
  // Enter turns the page, 99 is refused, and 2 means the second name of page two. That is listing
  // 42 overall, and (42 - 1) % 40 = 1 finds its file in the second place kept for the page.
  platform.serialInput = "\r99\r2\r\r";
  ViewListings(platform, context, config, working);
  // Page numbers its slots from 1, so the ten names of the second owner, in slots 31 to 40, are
  // built by hand: slot 31 is row 11 of the right column.
  const std::string pageOne = Page("B", 1, 30) + [] {
    std::string text;
    for (int n = 1, slot = 31; n <= 10; ++n, ++slot) {
      text += "\x1b[" + std::to_string(slot - 20) + ";40H" + std::to_string(slot) + ". A" +
              std::to_string(n) + "\r\n";
    }
    return text;
  }();
  const std::string pageTwo = [] {
    std::string text;
    for (int n = 11, slot = 1; n <= 15; ++n, ++slot) {
      text += "\x1b[" + std::to_string(slot) + ";1H " + std::to_string(slot) + ". A" +
              std::to_string(n) + "\r\n";
    }
    return text;
  }();
  const std::string shown = kTop + pageOne + kAskPage + "\x1b[2J" + pageTwo + kAskLast + "99" +
                            kAskLast + "2" + "\x1b[2J[header]\r\n" + kRule + "BBS Name: A12";
  // The comparison stops after the name on the card; the rest of the card is left to the other
  // tests.
  EXPECT_EQ(platform.serial.substr(0, shown.size()), shown);
}

TEST_F(ViewListingsTest, EmptyIndexAcceptsOnlyZero) {
  WriteFile("Users.Idx", "");
  // With no names there is no next page, so a bare Enter is asked again just as 1 is.
  platform.serialInput = "1\r\r0\r";
  ViewListings(platform, context, config, working);
  EXPECT_EQ(platform.serial, kTop + kAskLast + "1" + kAskLast + kAskLast + "0");
}

TEST_F(ViewListingsTest, ExactlyFortyThenEnterGivesAnEmptyPage) {
  AddUser("Ann Smith", "57", Names("A", 40));
  // A full page offers a next one even when no listing is left, so Enter leads to an empty page,
  // where 5 is refused and 0 leaves.
  platform.serialInput = "\r5\r0\r";
  ViewListings(platform, context, config, working);
  EXPECT_EQ(platform.serial,
            kTop + Page("A", 1, 40) + kAskPage + "\x1b[2J" + kAskLast + "5" + kAskLast + "0");
}

TEST_F(ViewListingsTest, PageAnswersOutOfRangeAskAgain) {
  AddUser("Ann Smith", "57", Names("A", 41));
  // Listing 41 exists but is on the next page, and an answer counts places on the page shown, so
  // 41 is refused here.
  platform.serialInput = "41\r-2\rx\r";
  ViewListings(platform, context, config, working);
  EXPECT_EQ(platform.serial, kTop + Page("A", 1, 40) + kAskPage + "41" + kAskPage + "-2" +
                                 kAskPage + "x");
}

TEST_F(ViewListingsTest, UnreadableListings) {
  AddUser("Ann Smith", "57", {"One", "Two"});
  // The index still counts two listings, so both keep their numbers in the picker, with blank
  // names.
  std::remove("U57-1.BBS");
  WriteFile("U57-2.BBS", "");
  working.boardName = "Typed then dropped";
  // The empty file has to be viewed first: viewing the missing one resets `working`, and the name
  // set above would be gone. Each view uses up its own half of the keys.
  platform.serialInput = "2\r\r1\r\r";
  ViewListings(platform, context, config, working);
  ViewListings(platform, context, config, working);
  const std::string picker = kTop + "\x1b[1;1H 1. \r\n\x1b[2;1H 2. \r\n" + kAskLast;
  auto shown = [](const std::string& name) {
    return "\x1b[2J[header]\r\n" + kRule + "BBS Name: " + name +
           std::string(31 - name.size(), ' ') + "Location: \r\n"
           "Sysop   :                                Hours   : \r\n"
           "Tel No  : ()                             Modem   : \r\n"
           "\x1b[1;31;40;5m" + std::string(50, ' ') + "\x1b[0m\r\n"
           "\x1b[1;33;40mDescription 1: \r\n"
           "Description 2: \r\n" +
           kRule + "Press  <ENTER>  To Continue...\r\n";
  };
  // The empty file shows what the working record last held; the missing one
  // shows empty fields.
  EXPECT_EQ(platform.serial, picker + "2" + shown("Typed then dropped") + picker + "1" + shown(""));
}

}  // namespace
}  // namespace dialbook
