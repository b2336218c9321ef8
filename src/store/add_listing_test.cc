/*
 * Plays a caller's visit to AddListing: scripted keys go in through serialInput, and the tests
 * compare the bytes sent back, the files written and the directory left behind. Round gets the
 * expected screens from the real form, so these tests pin the order of screens and questions
 * rather than the form's layout. The fixture's platform, context, config and working record are
 * shared within a test, and ids are numbered as they are drawn. A loop that expects the first id
 * again must therefore set idsDrawn back to 0.
 */
#include "store/add_listing.h"

#include <filesystem>

#include "form/listing_form.h"
#include "listings/listing_files.h"
#include "store/testing/operations_fixture.h"

namespace dialbook {
namespace {

// Keys that fill every item of the form in Enter mode.
std::string FormKeys(const std::string& name) {
  // The telephone's three parts and the hours take no Return here: a full field moves on by
  // itself, so an added one would answer the next item. The five yes/no items take one key apiece,
  // and the last two Returns end "Fun" and an empty second line.
  return name + "\rJoe\r2125551234" "24h\rNYC\r28.8\rYnYNy" "Fun\r\r";
}

// The new listing's file: the form's 14 lines, the id the change drew
// (the `nth` of the test) and the day.
std::string Listing(const std::string& name, int nth = 1) {
  // What was typed is stored in a settled shape: 5551234 becomes 555-1234, and YnYNy becomes five
  // capitals. The id and dates stand after the 0x1A byte, outside the 14 lines. Both dates are one
  // day because an add sets them together.
  return name + "\r\nJoe\r\n212\r\n555-1234\r\n24h\r\nNYC\r\n28.8\r\nY\r\nN\r\nY\r\nN\r\nY\r\nFun\r\n\r\n"
                "\x1AId: " + NthTestId(nth) + "\r\nCreated: " + kTestDay + "\r\nUpdated: " + kTestDay +
                "\r\n";
}

// The cursor goes to row 13, column 1, and the question follows; AddListing sends this after the
// last form screen of a round.
const std::string kAsk = "\x1b[13;1HIs This What You Want? (Y/n/q): ";
const std::string kRule = "^4" + std::string(71, '\xC4') + "\r\n";

struct AddListingTest : OperationsTest {
  // What the caller sees of one round of the form answered with `keys`,
  // captured from the form itself.
  std::string Round(const std::string& keys) {
    // A platform of its own, so that drawing the expected screen uses up none of the keys and adds
    // nothing to the output of the one under test.
    FakePlatform other;
    other.serialInput = keys;
    ListingRecord record;
    ShowForm(other, context, record, FieldMode::Enter);
    return "[enter]\r\n" + other.serial + kAsk;
  }
};

TEST_F(AddListingTest, NewCallersFirstListingGoesAtTheEnd) {
  AddUser("Bob", "12", {"Bob's"});
  // A small y confirms too, as the answer is put in capitals before it is compared.
  platform.serialInput = FormKeys("Night Owl") + "y";
  AddListing(platform, context, config, working);
  EXPECT_EQ(platform.serial, Round(FormKeys("Night Owl")));
  EXPECT_EQ(ReadFile("Users.Idx"), "Bob\r\n12\r\n1\r\nAnn Smith\r\n57\r\n1\r\n~~~~\r\n");
  EXPECT_EQ(ReadFile("U57-1.BBS"), Listing("Night Owl"));
  // Names are padded to 56 characters before the telephone: 5 + 51 for "Bob's", 9 + 47 for "Night
  // Owl".
  EXPECT_EQ(ReadFile("Short.txt"), "^5Try Some of These Other BBSES @C!\r\n" + kRule + "^5Bob's" +
                                       std::string(51, ' ') + "(212) 555-1234\r\n" + kRule +
                                       "^5Night Owl" + std::string(47, ' ') +
                                       "(212) 555-1234\r\n" + kRule);
  // The lock file stays after a change, while the journal and the temporary index are gone.
  EXPECT_EQ(ListDir(),
            "Dialbook.lck Enter.ans Enter1.ans Full.txt Header.Ans Short.txt U12-1.BBS U57-1.BBS Users.Idx");
  EXPECT_EQ(platform.screen, "");
}

TEST_F(AddListingTest, FourthListingKeepsTheIndexOrder) {
  AddUser("Bob", "12", {"Bob's"});
  AddUser("Ann Smith", "57", {"One", "Two", "Three"});
  AddUser("Cy", "3", {"Cy's"});
  platform.serialInput = FormKeys("Four") + "Y";
  AddListing(platform, context, config, working);
  // Ann's count goes from 3 to 4 where her entry stands, between Bob and Cy, and the new count
  // names the file, U57-4.BBS.
  EXPECT_EQ(ReadFile("Users.Idx"),
            "Bob\r\n12\r\n1\r\nAnn Smith\r\n57\r\n4\r\nCy\r\n3\r\n1\r\n~~~~\r\n");
  EXPECT_EQ(ReadFile("U57-4.BBS"), Listing("Four"));
  EXPECT_EQ(ReadFile("U57-3.BBS"), ListingText("Three"));
}

TEST_F(AddListingTest, QuitStoresNothing) {
  AddUser("Ann Smith", "57", {"One"});
  const std::string before = ReadFile("Users.Idx");
  platform.serialInput = FormKeys("Night Owl") + "q";
  AddListing(platform, context, config, working);
  EXPECT_EQ(platform.serial, Round(FormKeys("Night Owl")));
  EXPECT_EQ(ReadFile("Users.Idx"), before);
  // No Dialbook.lck here: q returns before the change session that would take the lock is opened.
  EXPECT_EQ(ListDir(), "Enter.ans Enter1.ans Header.Ans U57-1.BBS Users.Idx");
}

TEST_F(AddListingTest, AnyOtherAnswerStartsAgainFromAnEmptyForm) {
  // An index without even its end line is a valid start; the add writes the "~~~~" itself.
  WriteFile("Users.Idx", "");
  // Only the name typed: sysop, area code, prefix, suffix, hours, location
  // and modem left empty.
  const std::string second = "Second\r" + std::string(7, '\r') + "NNNNN\r\r";
  // Two answers that are neither Y nor Q: "n" after the first form and a bare Return after the
  // second. The third form is the one confirmed.
  platform.serialInput = FormKeys("First") + "n" + second + "\r" + FormKeys("Third") + "Y";
  AddListing(platform, context, config, working);
  EXPECT_EQ(platform.serial, Round(FormKeys("First")) + Round(second) + Round(FormKeys("Third")));
  // Listing expects the first id, so the two rounds given up drew none.
  EXPECT_EQ(ReadFile("U57-1.BBS"), Listing("Third"));
  EXPECT_EQ(ReadFile("Users.Idx"), "Ann Smith\r\n57\r\n1\r\n~~~~\r\n");
}

TEST_F(AddListingTest, CallerTheIndexCannotHoldIsRefused) {
  struct Row {
    std::string name, record, message;
  };
  // The number must be plain digits within range: one past 32767, a sign, a leading space and a
  // trailing letter are all refused, as is no number at all.
  const Row rows[] = {
      {"", "57", "The board gave the door no name for you."},
      {"~~~~", "57", "Your name cannot be listed here."},
      {"Ann Smith", "", "The board gave the door no usable record number for you."},
      {"Ann Smith", "32768", "The board gave the door no usable record number for you."},
      {"Ann Smith", "-1", "The board gave the door no usable record number for you."},
      {"Ann Smith", " 57", "The board gave the door no usable record number for you."},
      {"Ann Smith", "5x", "The board gave the door no usable record number for you."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name + "/" + row.record);
    TempDir fresh;
    WriteFile("Users.Idx", "Bob\r\n12\r\n1\r\n~~~~\r\n");
    FakePlatform caller;
    context.callerName = row.name;
    context.callerRecord = row.record;
    // One key for "Press Any Key". That it is used up, with no form sent, shows the refusal comes
    // before the first item.
    caller.serialInput = "x";
    AddListing(caller, context, config, working);
    EXPECT_EQ(caller.serial,
              "      \x1b[1;31;40m" + row.message + " Press Any Key To Continue\x1b[1;33;40m\r\n");
    EXPECT_EQ(caller.serialInput, "");
    EXPECT_EQ(ListDir(), "Users.Idx");
  }
}

// The two ends of the range, and a number with leading zeros: "0057" must be written as 57 in both
// the index and the file name, or one caller could have two spellings.
TEST_F(AddListingTest, RecordNumbersAtTheEdgesAreTaken) {
  for (const char* record : {"0", "32767", "0057"}) {
    SCOPED_TRACE(record);
    // Each pass is a first add, so the id count starts again to match Listing's default.
    idsDrawn = 0;
    TempDir fresh;
    WriteFile("Enter.ans", "[enter]\r\n");
    WriteFile("Header.Ans", "");
    WriteFile("Users.Idx", "");
    FakePlatform caller;
    context.callerRecord = record;
    caller.serialInput = FormKeys("B") + "Y";
    AddListing(caller, context, config, working);
    const std::string plain = std::to_string(std::stoi(record));
    EXPECT_EQ(ReadFile("Users.Idx"), "Ann Smith\r\n" + plain + "\r\n1\r\n~~~~\r\n");
    EXPECT_EQ(ReadFile("U" + plain + "-1.BBS"), Listing("B"));
  }
}

// One more would make 32768, past the limit. WriteTempIndex finds this under the lock, after the
// form, so Y is followed by a key for the refusal.
TEST_F(AddListingTest, CountAtTheIndexLimitIsRefusedAfterTheForm) {
  WriteFile("Users.Idx", "Ann Smith\r\n57\r\n32767\r\n~~~~\r\n");
  platform.serialInput = FormKeys("B") + "Yx";
  AddListing(platform, context, config, working);
  EXPECT_EQ(platform.serial,
            Round(FormKeys("B")) +
                "      \x1b[1;31;40mYou have as many listings as the list can hold. Press Any Key "
                "To Continue\x1b[1;33;40m\r\n");
  EXPECT_EQ(ReadFile("Users.Idx"), "Ann Smith\r\n57\r\n32767\r\n~~~~\r\n");
  // The lock file shows that the change had begun; the temporary index it wrote has been erased
  // again.
  EXPECT_EQ(ListDir(), "Dialbook.lck Enter.ans Enter1.ans Header.Ans Users.Idx");
  EXPECT_EQ(platform.serialInput, "");
}

// A bulletin path that is a directory: the change is refused before it is
// stored (before, the index and the listing were stored and the bulletins
// then ended the visit, leaving every later change refused).
TEST_F(AddListingTest, ABulletinNoChangeCanWriteRefusesTheChangeBeforeIt) {
  std::filesystem::create_directory(config.fullBulletinPath);
  const std::string index = ReadFile("Users.Idx");
  platform.serialInput = FormKeys("B") + "Yx";
  AddListing(platform, context, config, working);
  EXPECT_EQ(platform.serial,
            Round(FormKeys("B")) +
                "      \x1b[1;31;40mThe list cannot be changed now; the sysop has been told. Press "
                "Any Key To Continue\x1b[1;33;40m\r\n");
  const std::string line = "The list cannot be changed until this is mended: Dbk.cfg line 2: the "
                           "full bulletin \"" + config.fullBulletinPath +
                           "\" is a directory, so no change can rewrite it; remove it or name "
                           "another path";
  // The caller gets a general sentence, while the cause and the path go to the local screen and
  // the error report.
  EXPECT_TRUE(platform.screen.ends_with(line + "\r\n")) << platform.screen;
  EXPECT_EQ(platform.errorReports, line + "\n");
  EXPECT_EQ(ReadFile("Users.Idx"), index);
  EXPECT_FALSE(Exists("U57-1.BBS"));
  EXPECT_FALSE(Exists("Dialbook.jnl"));
  EXPECT_EQ(platform.serialInput, "");
}

TEST_F(AddListingTest, RewrittenIndexIsTidied) {
  // End lines at the front and doubled in the middle are dropped and reading goes on to Cy, but
  // the 0x1A byte ends the file, so Dee is not carried over. The literal is split after \x1A
  // because the D of "Dee" would be read as another hex digit.
  WriteFile("Users.Idx",
            "~~~~\r\nBob\r\n12\r\n1\r\n~~~~\r\n~~~~\r\nCy\r\n3\r\n1\r\n~~~~\r\n\x1A"
            "Dee\r\n4\r\n1\r\n~~~~\r\n");
  platform.serialInput = FormKeys("B") + "Y";
  WriteFile("U12-1.BBS", ListingText("Bob's"));
  WriteFile("U3-1.BBS", ListingText("Cy's"));
  AddListing(platform, context, config, working);
  EXPECT_EQ(ReadFile("Users.Idx"),
            "Bob\r\n12\r\n1\r\nCy\r\n3\r\n1\r\nAnn Smith\r\n57\r\n1\r\n~~~~\r\n");
}

// An editor's byte-order mark before the first caller's name, and what it
// leaves after the end line: the first caller still adds to their own entry,
// and the change goes ahead.
TEST_F(AddListingTest, HandEditsAroundTheIndexStopNothing) {
  // Split after \xBF, since the A of "Ann" is a hex digit too. The other rows have bare line
  // feeds, with an empty line after the end line or a space on it; all three must come out as the
  // same CR LF index.
  const std::string rows[] = {
      "\xEF\xBB\xBF" "Ann Smith\r\n57\r\n1\r\nBob\r\n12\r\n1\r\n~~~~\r\n",
      "Ann Smith\n57\n1\nBob\n12\n1\n~~~~\n\n",
      "Ann Smith\n57\n1\nBob\n12\n1\n~~~~ \n",
  };
  for (const std::string& bytes : rows) {
    SCOPED_TRACE(bytes);
    idsDrawn = 0;
    FakePlatform caller;
    // The rows share one directory, so the index and both listings are put back for each, and the
    // U57-2.BBS of the row before is removed.
    WriteFile("Users.Idx", bytes);
    WriteFile("U57-1.BBS", ListingText("One"));
    WriteFile("U12-1.BBS", ListingText("Bob's"));
    (void)std::filesystem::remove("U57-2.BBS");
    caller.serialInput = FormKeys("Two") + "Y";
    AddListing(caller, context, config, working);
    EXPECT_EQ(ReadFile("Users.Idx"), "Ann Smith\r\n57\r\n2\r\nBob\r\n12\r\n1\r\n~~~~\r\n");
    EXPECT_EQ(ReadFile("U57-2.BBS"), Listing("Two"));
    EXPECT_EQ(caller.screen, "");
  }
}

}  // namespace
}  // namespace dialbook

namespace dialbook {
namespace {

// With [listings] addresses = yes the form has a second screen after the
// eight items, and a board listed already is refused in the red line.
TEST_F(AddListingTest, WithAddressesTheSecondScreenAndNoSecondListingOfABoard) {
  WriteFile("Dialbook.ini", "[listings]\naddresses = yes\n");
  WriteFile("Address.ans", "[addresses]\r\n");
  AddUser("Bob", "12", {"Bob's"});
  // Four items, a Return ending each: the telnet address, two left empty, and the software. The
  // stored file has lines for the two filled ones and none for the empty ones.
  const std::string addresses = "night.example.org:2323\r\r\rMystic\r";
  platform.serialInput = FormKeys("Night Owl") + addresses + "Y";
  AddListing(platform, context, config, working);
  FakePlatform second;
  second.serialInput = addresses;
  ListingRecord record;
  ShowAddressForm(second, context, record, FieldMode::Enter);
  const std::string firstScreen = Round(FormKeys("Night Owl"));
  // Round ends with the question, but here that comes after the second screen, so it is cut off
  // the first screen and put back at the end.
  EXPECT_EQ(platform.serial, firstScreen.substr(0, firstScreen.size() - kAsk.size()) +
                                 "\x1b[2J[addresses]\r\n" + second.serial + kAsk);
  EXPECT_EQ(ReadFile("U57-1.BBS"),
            "Night Owl\r\nJoe\r\n212\r\n555-1234\r\n24h\r\nNYC\r\n28.8\r\nY\r\nN\r\nY\r\nN\r\nY\r\n"
            "Fun\r\n\r\n\x1AId: " + NthTestId(1) + "\r\nTelnet: night.example.org:2323\r\n"
            "Software: Mystic\r\nCreated: " + kTestDay + "\r\nUpdated: " + kTestDay + "\r\n");

  // The same board again, by its name (case and spaces aside) and telnet
  // address, or by its name and telephone: refused, nothing changed.
  const std::string before = ReadFile("Users.Idx") + ReadFile("U57-1.BBS") + ListDir();
  // The second set leaves the telnet address empty, and an empty one does not count as the same,
  // so name and telephone make that match.
  for (const std::string& keys :
       {FormKeys("NIGHT owl") + "NIGHT.example.org:2323\r\r\r\rY",
        FormKeys("Night Owl") + "\r\r\r\rY"}) {
    SCOPED_TRACE(keys);
    FakePlatform again;
    // The x answers the refusal, which names the listing already there by its id.
    again.serialInput = keys + "x";
    AddListing(again, context, config, working);
    EXPECT_TRUE(again.serial.ends_with(
        "      \x1b[1;31;40mThat board is listed already (" + NthTestId(1) +
        "); nothing was saved. Press Any Key To Continue\x1b[1;33;40m\r\n"))
        << again.serial.substr(again.serial.size() - 200);
    EXPECT_EQ(again.serialInput, "");
    EXPECT_EQ(ReadFile("Users.Idx") + ReadFile("U57-1.BBS") + ListDir(), before);
  }
  // Another board of that name elsewhere is its own.
  platform.serialInput = "Night Owl\rJoe\r3135550000" "24h\rNYC\r28.8\rYnYNy" "Fun\r\r" "\r\r\r\rY";
  // The name matches, but 313 555-0000 is not 212 555-1234 and no telnet address is given, so this
  // is stored as the caller's second listing.
  AddListing(platform, context, config, working);
  EXPECT_EQ(ReadListingName(PosixFiles(), "U57-2.BBS"), "Night Owl");
}

}  // namespace
}  // namespace dialbook
