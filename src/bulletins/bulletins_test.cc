/*
 * Runs the two bulletin writers over small installations in a temporary directory and compares the
 * files they leave with golden files or text spelled out here. Install lays down a header, an
 * index and listing files from a fixed pool; the narrower tests write their own few files. File
 * names are relative, so a test makes its TempDir before it writes anything. The tests of failures
 * break an input or a file call, then check the end code, the message and that an old bulletin is
 * still whole.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bulletins/full_bulletin.h"
#include "bulletins/short_bulletin.h"
#include "doorio/program_end.h"
#include "doorio/testing/end_code.h"
#include "doorio/testing/fake_platform.h"
#include "doorio/testing/fault_injection.h"
#include "doorio/testing/golden.h"
#include "doorio/testing/temp_dir.h"

namespace dialbook {
namespace {

// A rule stands before each listing and once more at the end, so a bulletin of one listing holds
// two and an empty one holds one.
const std::string kRule = "^4" + std::string(71, '\xC4') + "\r\n";
const char kHeader[] = "\x1b[2J\x1b[1;33;40m   The Dialbook BBS List\r\n\x1b[0m\r\n";

// Fields stand in the order of a listing file's lines. The pool and the test rows fill them by
// position, so moving one here shifts the data of them all.
struct Listing {
  std::string board, sysop, area, phone, hours, location, modem;
  std::string flags;  // doors, files, CD-ROM, FidoNet, free
  std::string description1, description2;
};

std::string ListingText(const Listing& l) {
  std::string text = l.board + "\r\n" + l.sysop + "\r\n" + l.area + "\r\n" + l.phone + "\r\n" +
                     l.hours + "\r\n" + l.location + "\r\n" + l.modem + "\r\n";
  // Each flag gets a line of its own, so fewer than five make a shorter file: with "yN" the two
  // descriptions move up into the lines of the third and fourth flags.
  for (char flag : l.flags) text += std::string(1, flag) + "\r\n";
  return text + l.description1 + "\r\n" + l.description2 + "\r\n";
}

// Nine boards, each showing an edge of the layout: the first has a 30-character
// name and every flag, the second only the free flag.
const std::vector<Listing>& Pool() {
  // Install takes boards from the front, so the order decides which ones a given count shows; a
  // change here changes the golden bulletins too.
  static const std::vector<Listing> pool = {
      {"The Thirty Character Board Nam", "Ann Smith", "212", "555-1234", "24 hours",
       "New York, NY", "V.34 28800", "YYYYY", "Files, doors, CD-ROMs and echo mail", "Since 1989"},
      {"Free Ride", "Bob Jones", "415", "555-0000", "22:00-06:00", "San Francisco", "14400",
       "NNNNY", "Nothing but free", ""},
      {"Nothing Set", "C", "1", "2-3", "", "", "", "NNNNN", "", ""},
      {"Doors Only", "Dee", "305", "555-9999", "Weekends", "Miami", "2400", "YNNNN", "LORD",
       "TW2002"},
      {"Fido Hub", "Sysop With A Very Long Name!", "617", "555-1212", "Always",
       "Boston, Massachusetts, USA", "V.32bis", "NNNYN", "Net 322", "Zone 1"},
      {"Disc World", "Rincewind", "44", "555-4242", "Evenings", "Ankh", "USR 16.8", "NYYNN",
       "Six CD-ROMs online", "Octavo"},
      {"Seventh", "Ed", "999", "123-4567", "9-5", "Here", "9600", "yYnNY", "lower case y is no",
       "and so is n"},
      {"Eighth Board", "Flo", "202", "555-8888", "24h", "DC", "33.6", "YYNNN", "", "Last but one"},
      {"Ninth", "Gus", "808", "555-3333", "Nights", "Honolulu", "ISDN", "NNYYY", "Aloha", ""},
  };
  return pool;
}

// An installation with the first `count` boards of the pool shared among
// three users, with stray terminators between their entries.
void Install(int count) {
  WriteFile("Header.Ans", kHeader);
  struct User {
    std::string name, record;
    int listings;
  };
  // The shares of 3, 4 and 2 add up to the nine boards of the pool, so a larger count still takes
  // no board past its end.
  const User users[] = {{"Ann Smith", "57", 3}, {"Bob Jones", "8", 4}, {"Cy Young", "1203", 2}};
  std::string index = "~~~~\r\n";
  int next = 0;
  for (const User& user : users) {
    // Users fill up in turn: a count of 5 gives Ann 3 and Bob min(4, 5 - 3) = 2, and leaves Cy
    // without an entry.
    const int mine = std::min(user.listings, count - next);
    if (mine <= 0) break;
    index += user.name + "\r\n" + user.record + "\r\n" + std::to_string(mine) + "\r\n~~~~\r\n";
    for (int n = 1; n <= mine; ++n) {
      // `next` runs on across users while `n` starts again at 1, so the index order is the pool
      // order: U8-1.BBS holds the fourth board.
      WriteFile("U" + user.record + "-" + std::to_string(n) + ".BBS", ListingText(Pool()[next++]));
    }
  }
  WriteFile("Users.Idx", index);
}

DoorConfig Config() {
  DoorConfig config;
  config.fullBulletinPath = "Full.Bbs";
  config.shortBulletinPath = "Short.Bbs";
  return config;
}

TEST(Bulletins, Golden) {
  // The counts stand on either side of the first page break. In the full bulletin the counter is 1
  // + 6 * 3 = 19 at the fourth listing and 25 at the fifth. In the short one it is 1 + 3 * 7 = 22
  // at the eighth, which is not yet past 22, and 25 at the ninth.
  for (int count : {0, 4, 5, 8, 9}) {
    SCOPED_TRACE(count);
    TempDir dir;
    Install(count);
    FakePlatform platform;
    ListingRecord working;
    WriteFullBulletin(platform, Config(), working);
    WriteShortBulletin(platform, Config(), working);
    ExpectGolden("bulletin_full_" + std::to_string(count) + ".txt", ReadFile("Full.Bbs"));
    ExpectGolden("bulletin_short_" + std::to_string(count) + ".txt", ReadFile("Short.Bbs"));
    EXPECT_EQ(platform.screen + platform.console + platform.serial, "");
  }
}

// One listing of user 57, as both bulletins show it.
TEST(Bulletins, OneListing) {
  struct Row {
    const char* name;
    Listing listing;
    std::string full;   // the six lines
    std::string brief;  // the one line
  };
  // In the first row 10 + 30 + 10 characters fill the 50 columns, so no space is left before
  // "Location:". In the second, unset DOORS, CD ROM and FIDONet still take 10 columns each, and
  // FREE follows 30 + 6 = 36 spaces. In the last, the 39-character name and the 19 characters of
  // the telephone leave 70 - 39 - 19 = 12 spaces.
  const Row rows[] = {
      {"a 30-character name leaves no room",
       {"The Thirty Character Board Nam", "Ann", "212", "555-1234", "24h", "NYC", "V.34", "YYYYY",
        "One", "Two"},
       "^5BBS Name: The Thirty Character Board NamLocation: NYC\r\n"
       "^5Sysop   : Ann                           Hours   : 24h\r\n"
       "^5Tel no  : (212) 555-1234                Modem   : V.34\r\n"
       "^7FILES     DOORS    CD ROM   FIDONet      FREE\r\n"
       "^5Description 1: One\r\n"
       "^5Description 2: Two\r\n",
       "^5The Thirty Character Board Nam                          (212) 555-1234\r\n"},
      {"only the free flag",
       {"Free", "Bo", "1", "2-3", "", "", "", "NNNNY", "", ""},
       "^5BBS Name: Free                          Location: \r\n"
       "^5Sysop   : Bo                            Hours   : \r\n"
       "^5Tel no  : (1) 2-3                       Modem   : \r\n"
       "^7                                    FREE\r\n"
       "^5Description 1: \r\n"
       "^5Description 2: \r\n",
       "^5Free                                                           (1) 2-3\r\n"},
      {"no flag set, and flags from missing lines",
       {"None", "", "", "", "", "", "", "yN", "", ""},
       "^5BBS Name: None                          Location: \r\n"
       "^5Sysop   :                               Hours   : \r\n"
       "^5Tel no  : ()                            Modem   : \r\n"
       "^7                                        \r\n"
       "^5Description 1: \r\n"
       "^5Description 2: \r\n",
       "^5None                                                               () \r\n"},
      {"a left part past 40 characters pushes the label on",
       {"A Board Name Longer Than The Form Takes", "Sysop With A Very Long Name!", "12345",
        "123-4567890", "H", "L", "M", "NYNNN", "", ""},
       "^5BBS Name: A Board Name Longer Than The Form TakesLocation: L\r\n"
       "^5Sysop   : Sysop With A Very Long Name!  Hours   : H\r\n"
       "^5Tel no  : (12345) 123-4567890           Modem   : M\r\n"
       "^7FILES                                        \r\n"
       "^5Description 1: \r\n"
       "^5Description 2: \r\n",
       "^5A Board Name Longer Than The Form Takes" "            (12345) 123-4567890\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    WriteFile("Header.Ans", "H\r\n");
    WriteFile("Users.Idx", "Ann\r\n57\r\n1\r\n~~~~\r\n");
    WriteFile("U57-1.BBS", ListingText(row.listing));
    FakePlatform platform;
    ListingRecord working;
    WriteFullBulletin(platform, Config(), working);
    WriteShortBulletin(platform, Config(), working);
    EXPECT_EQ(ReadFile("Full.Bbs"), "H\r\n" + kRule + row.full + kRule);
    EXPECT_EQ(ReadFile("Short.Bbs"),
              "^5Try Some of These Other BBSES @C!\r\n" + kRule + row.brief + kRule);
  }
}

// The padding is what the name and telephone leave of 70, but never less than nothing: "(212)
// 555-1234" takes 14, so a name of 56 leaves 0, and one of 60 gives -4, which writes no space
// either.
TEST(Bulletins, NameAndTelephoneReachingSeventyFollowEachOther) {
  TempDir dir;
  WriteFile("Header.Ans", "");
  // No end line follows the entry: the end of the file has to end the index just as well.
  WriteFile("Users.Idx", "Ann\r\n57\r\n2\r\n");
  WriteFile("U57-1.BBS", std::string(56, 'a') + "\r\n\r\n212\r\n555-1234\r\n");  // 56 + 14 = 70
  WriteFile("U57-2.BBS", std::string(60, 'b') + "\r\n\r\n212\r\n555-1234\r\n");
  FakePlatform platform;
  ListingRecord working;
  WriteShortBulletin(platform, Config(), working);
  EXPECT_EQ(ReadFile("Short.Bbs"), "^5Try Some of These Other BBSES @C!\r\n" + kRule + "^5" +
                                       std::string(56, 'a') + "(212) 555-1234\r\n" + kRule + "^5" +
                                       std::string(60, 'b') + "(212) 555-1234\r\n" + kRule);
}

TEST(WriteFullBulletin, HeaderCopiedLineByLine) {
  struct Row {
    const char* name;
    std::string header;
    std::string copied;
  };
  const Row rows[] = {
      {"the last line gets its CR LF", "one\r\ntwo", "one\r\ntwo\r\n"},
      {"a lone LF stays in its line", "one\ntwo\r\n", "one\ntwo\r\n"},
      {"a lone CR ends a line", "one\rtwo\r\n", "one\r\ntwo\r\n"},
      {"nothing after Ctrl-Z", "one\r\n\x1A" "two\r\n", "one\r\n"},
      {"an empty header", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    WriteFile("header.ans", row.header);  // found in any case
    // With no entry in the index the bulletin is only the copied header and the closing rule.
    WriteFile("Users.Idx", "");
    FakePlatform platform;
    ListingRecord working;
    WriteFullBulletin(platform, Config(), working);
    EXPECT_EQ(ReadFile("Full.Bbs"), row.copied + kRule);
  }
}

TEST(Bulletins, ListingFilesNamedByTheRecordNumberInPlainDecimal) {
  // As Add, Edit and Delete name them: a file under another spelling of the
  // number is not the entry's listing.
  TempDir dir;
  WriteFile("Header.Ans", "");
  WriteFile("Users.Idx", "Ann\r\n057\r\n1\r\n~~~~\r\n");
  // A decoy under the index's own spelling: if the record line went into the file name unchanged,
  // "Old" would show up in the bulletin.
  WriteFile("U057-1.BBS", "Old\r\n\r\n9\r\n9-9\r\n");
  WriteFile("U57-1.BBS", "Zero Five Seven\r\n\r\n1\r\n2-3\r\n");
  FakePlatform platform;
  ListingRecord working;
  WriteShortBulletin(platform, Config(), working);
  EXPECT_EQ(ReadFile("Short.Bbs"),
            "^5Try Some of These Other BBSES @C!\r\n" + kRule +
                "^5Zero Five Seven                                                (1) 2-3\r\n" +
                kRule);
  EXPECT_EQ(working.boardName, "Zero Five Seven");  // the shared record holds the last listing
}

TEST(WriteFullBulletin, LineCountNeverWraps) {
  // Past 32767 a 16-bit counter would turn negative and drop "@9".
  constexpr int kListings = 5470;  // the counter reaches 32815
  TempDir dir;
  WriteFile("Header.Ans", "");
  WriteFile("Users.Idx", "Ann\r\n57\r\n" + std::to_string(kListings) + "\r\n");
  const Listing listing{"B", "S", "1", "2-3", "H", "L", "M", "NNNNN", "D1", "D2"};
  // The counter is 1 + 6 * 5461 = 32767 at listing 5462, so the last eight listings lie past what
  // 16 signed bits hold.
  for (int n = 1; n <= kListings; ++n) {
    WriteFile("U57-" + std::to_string(n) + ".BBS", ListingText(listing));
  }
  FakePlatform platform;
  ListingRecord working;
  WriteFullBulletin(platform, Config(), working);
  const std::string block =
      kRule +
      "^5BBS Name: B                             Location: L\r\n"
      "^5Sysop   : S                             Hours   : H\r\n"
      "^5Tel no  : (1) 2-3                       Modem   : M\r\n"
      "^7                                        \r\n"
      "^5Description 1: D1\r\n"
      "^5Description 2: D2\r\n";
  std::string expected;
  // The fifth listing is the first with a page break, as 1 + 6 * 4 = 25 is past 22, and the later
  // ones have it too because the counter is never reset. The closing rule gets none.
  for (int n = 1; n <= kListings; ++n) expected += (n >= 5 ? "@9\r\n" : "") + block;
  EXPECT_EQ(ReadFile("Full.Bbs"), expected + kRule);
}

TEST(Bulletins, CheckedFailureEndsTheProgramAndKeepsTheOldBulletin) {
  using Bulletin = void (*)(Platform&, const DoorConfig&, ListingRecord&);
  struct Row {
    const char* name;
    Bulletin write;
    // Run once the installation and the old bulletin are in place, so each row damages one input
    // of a setup that is otherwise whole.
    std::function<void()> spoil;
    std::string file;
    int code;
    std::string screen;
  };
  // The end code is the error number shown on the screen. A count that is not a number is reported
  // against the index that holds it.
  const Row rows[] = {
      {"full: no header", WriteFullBulletin, [] { EraseFile(PosixFiles(), "Header.Ans"); }, "Full.Bbs", 2,
       "File error 2 (No such file or directory): Header.Ans\r\n"},
      {"full: no index", WriteFullBulletin, [] { EraseFile(PosixFiles(), "Users.Idx"); }, "Full.Bbs", 2,
       "File error 2 (No such file or directory): Users.Idx\r\n"},
      {"short: no listing file", WriteShortBulletin, [] { EraseFile(PosixFiles(), "U8-2.BBS"); }, "Short.Bbs", 2,
       "File error 2 (No such file or directory): U8-2.BBS\r\n"},
      {"short: a count that is not a number", WriteShortBulletin,
       [] { WriteFile("Users.Idx", "Ann\r\n57\r\nthree\r\n"); }, "Short.Bbs", 106,
       "File error 106 (Invalid numeric format): Users.Idx\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    // Five boards give Bob two listings, so U8-2.BBS is there to be erased. It is the last one
    // read, so that failure comes after four listings have gone through.
    Install(5);
    WriteFile(row.file, "old bulletin\r\n");
    row.spoil();
    // Taken after the damage, so the comparison below shows a file left behind without tripping
    // over the one a row erased.
    const std::string files = ListDir();
    FakePlatform platform;
    ListingRecord working;
    EXPECT_EQ(EndCode([&] { row.write(platform, Config(), working); }), row.code);
    EXPECT_EQ(platform.screen, row.screen);
    EXPECT_EQ(ReadFile(row.file), "old bulletin\r\n");
    EXPECT_EQ(ListDir(), files);
  }
}

TEST(Bulletins, WriteFailureKeepsTheOldBulletin) {
  // Each pass fails one step of replacing a bulletin: creating the file, writing it, syncing it to
  // disk or renaming it into place.
  for (FileCall call : {FileCall::kCreate, FileCall::kWrite, FileCall::kSync, FileCall::kRename}) {
    SCOPED_TRACE(static_cast<int>(call));
    TempDir dir;
    Install(9);
    WriteFile("Full.Bbs", "old full\r\n");
    WriteFile("Short.Bbs", "old short\r\n");
    const std::string files = ListDir();
    ScopedFault fault;
    fault.Fail(call, "Full.Bbs", 28).Fail(call, "Short.Bbs", 28);
    FakePlatform platform;
    ListingRecord working;
    EXPECT_EQ(EndCode([&] { WriteFullBulletin(platform, Config(), working); }), 28);
    // EndCode hands back the end of the program as a value, so the second writer still runs and
    // the screen gathers both messages.
    EXPECT_EQ(EndCode([&] { WriteShortBulletin(platform, Config(), working); }), 28);
    EXPECT_EQ(platform.screen,
              "File error 28 (No space left on device): Full.Bbs\r\n"
              "File error 28 (No space left on device): Short.Bbs\r\n");
    EXPECT_EQ(ReadFile("Full.Bbs"), "old full\r\n");
    EXPECT_EQ(ReadFile("Short.Bbs"), "old short\r\n");
    EXPECT_EQ(ListDir(), files);
  }
}

TEST(Bulletins, OutputPathThatCannotBeWritten) {
  TempDir dir;
  Install(1);
  DoorConfig config = Config();
  // The inputs are whole here; only the directory of the output is missing, and the message must
  // name the path as configured.
  config.fullBulletinPath = "no/such/dir/Full.Bbs";
  FakePlatform platform;
  ListingRecord working;
  EXPECT_EQ(EndCode([&] { WriteFullBulletin(platform, config, working); }), 2);
  EXPECT_EQ(platform.screen, "File error 2 (No such file or directory): no/such/dir/Full.Bbs\r\n");
}

}  // namespace
}  // namespace dialbook
