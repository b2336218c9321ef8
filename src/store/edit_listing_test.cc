/*
 * Drives EditListing with scripted keys from the picker through the form to the saved file. The
 * expected picker text is built by hand, while the expected form is painted by the form code
 * itself on another fake platform, so its layout is not judged here. Saved files are compared
 * through EditedToday because even an unchanged save stamps the day. Bulletins are written once a
 * change is committed, so a missing Full.txt shows that nothing was saved.
 */
#include "store/edit_listing.h"

#include "form/listing_form.h"
#include "listings/listing_files.h"
#include "store/testing/operations_fixture.h"

namespace dialbook {
namespace {

struct EditListingTest : OperationsTest {
  // The form as Display mode paints `record`, captured from the form itself.
  std::string DisplayForm(ListingRecord record) {
    // A platform of its own keeps this painting out of the output under test.
    FakePlatform other;
    ShowForm(other, context, record, FieldMode::Display);
    return other.serial;
  }
};

std::vector<std::string> Names(int count) {
  std::vector<std::string> names;
  for (int n = 1; n <= count; ++n) names.push_back("Board " + std::to_string(n));
  return names;
}

// Names `first` to `last` of Names() in their slots from slot 1.
std::string Page(int first, int last) {
  std::string text;
  for (int n = first, slot = 1; n <= last; ++n, ++slot) {
    // Slots 1 to 20 run down column 1 and 21 to 40 down column 40, so slot 21 is row 1 again. The
    // slot restarts on each page while the number goes on: listing 41 stands in slot 1.
    const std::string position = slot <= 20 ? std::to_string(slot) + ";1H"
                                            : std::to_string(slot - 20) + ";40H";
    text += "\x1b[" + position + (n < 10 ? " " : "") + std::to_string(n) + ". Board " +
            std::to_string(n) + "\r\n";
  }
  return text;
}

const std::string kTop = "\x1b[2J\x1b[1;33;40m\r\n";
const std::string kAskLast = " \r\nEnter Number of BBS to Change (0 quits): ";
const std::string kAskPage = " \r\nEnter Number of BBS to Change (0 quits/Enter Next Page): ";
const std::string kPrompt = "\x1b[13;1HEdit BBS Listing (1-8,Q): ";
// The prompt text is 26 characters long, so the answer belongs in column 27. The two extra spaces
// blank what stood there before the cursor is put back.
const std::string kPromptAgain = "\x1b[13;1HEdit BBS Listing (1-8,Q):   \x1b[13;27H";

TEST_F(EditListingTest, NoEntryShowsTheRedLinesAndAnyKeyLeaves) {
  AddUser("Bob", "12", {"Bob's"});
  platform.serialInput = "x";
  EditListing(platform, context, config, working);
  EXPECT_EQ(platform.serial,
            "      \x1b[1;31;40mYou Have No Entries In The BBS List!\x1b[1;30;40m\r\n"
            "      \x1b[1;31;40mPress Any Key To Continue\x1b[1;33;40m\r\n");
  EXPECT_FALSE(Exists("Full.txt"));
}

TEST_F(EditListingTest, QuitAtOnceSavesUnchangedAndRewritesTheBulletins) {
  AddUser("Ann Smith", "57", {"One", "Two", "Three"});
  platform.serialInput = "2\rq";
  EditListing(platform, context, config, working);
  // Filled in by hand instead of read from the file, so a reader that mixed up two lines would
  // show in the form.
  ListingRecord two;
  two.boardName = "Two";
  two.sysopName = "Sysop of Two";
  two.areaCode = "212";
  two.phoneNumber = "555-1234";
  two.hours = "24 hours";
  two.location = "New York";
  two.modemInfo = "V.34";
  two.hasDoors = 'Y', two.hasFiles = 'N', two.hasCdRom = 'Y', two.hasFidoNet = 'N', two.isFree = 'Y';
  two.description1 = "About Two";
  two.description2 = "More";
  // The prompt comes a second time because the loop repaints it after each key, the closing q
  // included.
  EXPECT_EQ(platform.serial, kTop +
                                 "\x1b[1;1H 1. One\r\n\x1b[2;1H 2. Two\r\n\x1b[3;1H 3. Three\r\n" +
                                 kAskLast + "2" + "\x1b[2J[edit]\r\n" + DisplayForm(two) +
                                 kPrompt + kPromptAgain);
  EXPECT_EQ(ReadFile("U57-2.BBS"), EditedToday(ListingText("Two")));
  EXPECT_TRUE(Exists("Full.txt"));
  EXPECT_TRUE(Exists("Short.txt"));
}

TEST_F(EditListingTest, ChangedItemIsSaved) {
  AddUser("Ann Smith", "57", {"One"});
  // Picks listing 1, opens item 1 and types the new name; x is no item, so it just brings the
  // prompt again, and Q saves.
  platform.serialInput = "1\r1Night Owl\rxQ";
  EditListing(platform, context, config, working);
  EXPECT_EQ(ReadFile("U57-1.BBS"), EditedToday("Night Owl" + ListingText("One").substr(3)));
}

TEST_F(EditListingTest, FortyFiveListingsPageAtForty) {
  AddUser("Ann Smith", "57", Names(45));
  // The empty answer turns to the second page, which holds the remaining 5 of 45, and 0 leaves
  // from there.
  platform.serialInput = "\r0\r";
  EditListing(platform, context, config, working);
  EXPECT_EQ(platform.serial,
            kTop + Page(1, 40) + kAskPage + "\x1b[2J" + Page(41, 45) + kAskLast + "0");
  EXPECT_FALSE(Exists("Full.txt"));
}

TEST_F(EditListingTest, NumberOnTheFirstPageOpensItWithoutTheSecond) {
  AddUser("Ann Smith", "57", Names(45));
  platform.serialInput = "12\rQ";
  EditListing(platform, context, config, working);
  // Compared just as far as the start of the form, which is enough to show that page two was never
  // drawn.
  EXPECT_EQ(platform.serial.substr(0, (kTop + Page(1, 40) + kAskPage + "12\x1b[2J[edit]").size()),
            kTop + Page(1, 40) + kAskPage + "12\x1b[2J[edit]");
  EXPECT_EQ(ReadFile("U57-12.BBS"), EditedToday(ListingText("Board 12")));
}

TEST_F(EditListingTest, OutOfRangeAndNegativeDrawTheListAgain) {
  AddUser("Ann Smith", "57", Names(5));
  platform.serialInput = "7\r-1\rabc\r";
  EditListing(platform, context, config, working);
  const std::string list = kTop + Page(1, 5) + kAskLast;
  // No list follows abc: here an answer that is not a number quits, while Delete asks again.
  EXPECT_EQ(platform.serial, list + "7" + list + "-1" + list + "abc");
  EXPECT_FALSE(Exists("Full.txt"));
}

TEST_F(EditListingTest, ListingThatCannotBeOpenedStartsEmpty) {
  AddUser("Ann Smith", "57", {"One", "Two"});
  std::remove("U57-2.BBS");
  // Left from an earlier operation; it must not be saved under the picked listing's name.
  working.boardName = "Left over";
  platform.serialInput = "2\rQ";
  EditListing(platform, context, config, working);
  // Seven empty text lines, five N answers and two empty description lines make the fourteen. With
  // no file to take an id from, the save gives a new one.
  EXPECT_EQ(ReadFile("U57-2.BBS"), EditedToday("\r\n\r\n\r\n\r\n\r\n\r\n\r\nN\r\nN\r\nN\r\nN\r\nN\r\n\r\n\r\n"
                                                "\x1AId: 10000000\r\n"));
}

}  // namespace
}  // namespace dialbook

namespace dialbook {
namespace {

// With the addresses, 9 opens the form's second screen in Change mode, and
// the first screen is painted again after it; the prompt offers 1-9.
TEST_F(EditListingTest, WithAddressesNineChangesTheSecondScreen) {
  WriteFile("Dialbook.ini", "[listings]\naddresses = yes\n");
  WriteFile("Address.ans", "[addresses]\r\n");
  AddUser("Ann Smith", "57", {"One"});
  // The first answer sets telnet; the three bare Returns pass the other items and store nothing
  // for them.
  const std::string changes = "one.example.org\r\r\r\r";
  platform.serialInput = "1\r9" + changes + "q";
  EditListing(platform, context, config, working);
  ListingRecord one;
  ASSERT_TRUE(TryReadListing(PosixFiles(), "U57-1.BBS", one));
  FakePlatform second;
  second.serialInput = changes;
  // The record was read after the save, so telnet is cleared to get back what the second screen
  // started from. Replaying the same keys then gives its expected output.
  ListingRecord before = one;
  before.telnet.clear();
  ShowAddressForm(second, context, before, FieldMode::Change);
  const std::string prompt = "\x1b[13;1HEdit BBS Listing (1-9,Q): ";
  const std::string again = "\x1b[13;1HEdit BBS Listing (1-9,Q):   \x1b[13;27H";
  // The first screen does not show addresses, so the saved record serves for both paintings. The
  // prompt repeats once after 9 and once after q.
  EXPECT_EQ(platform.serial, kTop + "\x1b[1;1H 1. One\r\n" + kAskLast + "1" + "\x1b[2J[edit]\r\n" +
                                 DisplayForm(one) + prompt + "\x1b[2J[addresses]\r\n" +
                                 second.serial + "\x1b[2J[edit]\r\n" + DisplayForm(one) + again +
                                 again);
  // The id is kept, and no Created line appears because the stored listing had none.
  EXPECT_EQ(ReadFile("U57-1.BBS"),
            FourteenLines("One") + "\x1AId: " + TestId("One") + "\r\nTelnet: one.example.org\r\n" +
                "Updated: " + kTestDay + "\r\n");
}

}  // namespace
}  // namespace dialbook
