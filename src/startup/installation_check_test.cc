#include "startup/installation_check.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>
#include <sstream>

#include "doorio/testing/fake_platform.h"
#include "doorio/testing/temp_dir.h"
#include "network/net_keys.h"

namespace dialbook {
namespace {

// What --check says first of the drop file every installation here has.
const std::string kDropNote =
    "note: node/DOOR.SYS read as DOOR.SYS: a remote visit (line 1 \"COM1:\"); caller \"x\" "
    "(line 10), record \"x\" (line 26), no time limit (line 19), plain-text screens (line 20)\n";

// Gives the 14 lines that the check demands of a listing file. The last one is empty, which is why
// the text ends in two line ends in a row; dropping one would leave 13 lines and make a sound
// fixture report a problem.
std::string Listing(const std::string& name) {
  return name + "\r\nJoe\r\n212\r\n555-1234\r\n24h\r\nNYC\r\n28.8\r\nY\r\nN\r\nY\r\nN\r\nY\r\nFun\r\n\r\n";
}

struct Installation {
  TempDir dir;
  FakeEnvironment environment;
  Installation() {
    std::filesystem::create_directories("node/out");
    WriteFile("Dbk.cfg", "node\r\nnode/out/full.txt\r\nnode/out/short.txt\r\nTest BBS\r\n0\r\n");
    std::string dropFile;
    for (int line = 1; line <= 52; ++line) dropFile += (line == 1 ? "COM1:" : "x") + std::string("\r\n");
    WriteFile("node/DOOR.SYS", dropFile);
    for (const char* name : {"HEADER.ANS", "header.asc", "Menu.ans", "Menu.asc", "Enter.ans",
                             "Enter1.ans", "Cfig.ans"}) {
      WriteFile(name, "art\r\n");
    }
    // An entry is three lines: name, record number, listing count. Ann's record 57 with a count of
    // 2 therefore calls for U57-1.BBS and U57-2.BBS, written next. The "~~~~" line must come last.
    WriteFile("Users.Idx", "Ann\r\n57\r\n2\r\n~~~~\r\n");
    WriteFile("U57-1.BBS", Listing("One"));
    WriteFile("U57-2.BBS", Listing("Two"));
  }

  std::pair<int, std::string> Check(DoorOptions options = {},
                                    std::chrono::milliseconds lockWait = kCheckLockWait) {
    TextOut out;
    const int code = CheckInstallation(environment, options, out, lockWait);
    return {code, out.text()};
  }
};

TEST(CheckInstallation, AllIsWell) {
  Installation install;
  EXPECT_EQ(install.Check(),
            (std::pair<int, std::string>{
                0, kDropNote +
                   "All is well.\n"}));
  std::filesystem::remove("node/DOOR.SYS");
  EXPECT_EQ(install.Check(),
            (std::pair<int, std::string>{
                0, "note: node/Door.sys is not there now: normal where the board writes it "
                   "for each visit and deletes it after\n"
                   "All is well.\n"}));
  // A --dropfile in a directory that does not exist is a wrong path, not a
  // board between visits: no visit could ever read it.
  DoorOptions elsewhere;
  elsewhere.dropFile = "node2/DOOR.SYS";
  EXPECT_EQ(install.Check(elsewhere),
            (std::pair<int, std::string>{
                1, "--dropfile node2/DOOR.SYS: its directory is not there; no visit can read it "
                   "(is the path right?)\n"
                   "1 problem found.\n"}));
}

// Sharing the directory: [network]'s values, the area, the key and the
// quarantine are checked; a silent board's files, kept out of the index,
// and a change's files that its new index (not yet in place) counts are no
// stray listings.
TEST(CheckInstallation, ChecksTheSharingAndCountsWhatItKeepsOutOfTheIndex) {
  Installation install;
  WriteFile("Dialbook.ini", "[network]\naddress = 21:1\narea = FSX_DIALBOOK\narea_path = area\n");
  std::filesystem::create_directories("Quarantine");
  WriteFile("Quarantine/Quarantine.log", "7.msg from 21:1/9 CHANGE AAAAAAAA: no signature, and "
                                         "signatures are required\r\n");
  EXPECT_EQ(install.Check(),
            (std::pair<int, std::string>{
                1, "Dialbook.ini [network] address \"21:1\" is not an FTN address "
                   "(zone:net/node or zone:net/node.point)\n"
                   "Dialbook.ini [network] area_path \"area\" is not a directory (the "
                   "tosser's *.msg area)\n"
                   "Dialbook.key: there is no key: make one with --net-keygen\n"
                   "Quarantine/7.msg from 21:1/9 CHANGE AAAAAAAA: no signature, and "
                   "signatures are required\n" +
                       kDropNote + "4 problems found.\n"}));

  WriteFile("Dialbook.ini", "[network]\naddress = 21:1/101\narea = FSX_DIALBOOK\narea_path = area\n");
  std::filesystem::create_directories("area");
  ASSERT_EQ(WriteNetKeyFile(PosixFiles(), "Dialbook.key", *GenerateNetKey()), 0);
  std::filesystem::remove_all("Quarantine");
  WriteFile("Origins.dbk", "Origin: 21:1/102\r\nHeard: 1\r\nRecord: 30000\r\nHidden: 1\r\n");
  WriteFile("U30000-1.BBS", Listing("Silent"));
  EXPECT_EQ(install.Check(), (std::pair<int, std::string>{0, kDropNote + "All is well.\n"}));
}

TEST(CheckInstallation, NamesEachProblemInALine) {
  Installation install;
  WriteFile("Dbk.cfg", "nowhere\r\n/no/such/dir/full.txt\r\n\r\n");
  std::filesystem::remove("Menu.asc");
  std::filesystem::remove("U57-2.BBS");
  WriteFile("Users.Idx",
            "Ann\r\n57\r\n2\r\nBob\r\n 12\r\n1\r\nAnn\r\n9\r\nx\r\n~~~~\r\nCy\r\n3\r\n");
  WriteFile("U12-1.BBS", "short\r\n");
  WriteFile("U9-1.BBS", Listing("Nine"));
  WriteFile("Dialbook.jnl", "EDIT\r\n");
  const auto [code, report] = install.Check();
  // The total of 12 leaves out the three notes: board name, drop file and journal.
  EXPECT_EQ(code, 1);
  EXPECT_EQ(report,
            "Dbk.cfg line 1: the drop-file directory \"nowhere\" is not a directory\n"
            "Dbk.cfg line 2: the full bulletin goes in \"/no/such/dir\", which is not a directory\n"
            "Dbk.cfg line 3: the short bulletin path is empty\n"
            "note: Dbk.cfg line 4: the host board's name is empty\n"
            "note: nowhere/Door.sys is not there, nor its directory: a wrong directory, not a "
            "board that deletes it after each visit\n"
            "Menu.asc: cannot be read (No such file or directory)\n"
            "U57-2.BBS: missing, though the index counts it for \"Ann\"\n"
            "Users.Idx line 5: \" 12\" is not a record number from 0 to 32767 in plain decimal\n"
            "U12-1.BBS: has 1 lines where a listing has 14\n"
            "Users.Idx line 7: a second entry for \"Ann\"\n"
            "Users.Idx line 9: \"x\" is not a listing count of 1 or more\n"
            "Users.Idx line 11: the entry for \"Cy\" is cut short\n"
            "Users.Idx: the last line is not \"~~~~\"\n"
            "U9-1.BBS: no entry of the index counts it\n"
            "note: Dialbook.jnl: a change was cut short; the next visit finishes it unless a "
            "problem above stands in its way; until that is mended every change is refused\n"
            "12 problems found.\n");
}

// Entries that share a record number, or a name, with earlier ones: each is
// named beside the first entry that had it, and each listing file is looked
// at once, however many entries count it; the files of the largest count
// are all counted, so no file of that record is a stray.
TEST(CheckInstallation, NamesEveryRepeatOfARecordOrANameBesideItsFirstEntry) {
  Installation install;
  WriteFile("Users.Idx",
            "Ann\r\n57\r\n2\r\nBob\r\n057\r\n3\r\nCy\r\n8\r\n1\r\nDee\r\n57\r\n1\r\n"
            "Cy\r\n9\r\n1\r\nAnn\r\n10\r\n1\r\n~~~~\r\n");
  WriteFile("U57-3.BBS", "short\r\n");
  WriteFile("U8-1.BBS", Listing("Eight"));
  WriteFile("U9-1.BBS", Listing("Nine"));
  WriteFile("U10-1.BBS", Listing("Ten"));
  WriteFile("U57-4.BBS", Listing("Stray"));
  WriteFile("u8-2.bbs", Listing("Stray too"));
  const auto [code, report] = install.Check();
  EXPECT_EQ(code, 1);
  EXPECT_EQ(report,
            kDropNote +
            "Users.Idx line 5: \"057\" is not a record number from 0 to 32767 in plain decimal\n"
            "Users.Idx line 4: the entry for \"Bob\" has record number 57, as the entry for "
            "\"Ann\" at line 1 has: they count the same listing files\n"
            "U57-3.BBS: has 1 lines where a listing has 14\n"
            "Users.Idx line 10: the entry for \"Dee\" has record number 57, as the entry for "
            "\"Ann\" at line 1 has: they count the same listing files\n"
            "Users.Idx line 13: a second entry for \"Cy\"\n"
            "Users.Idx line 16: a second entry for \"Ann\"\n"
            "U57-4.BBS: no entry of the index counts it\n"
            "u8-2.bbs: no entry of the index counts it\n"
            "8 problems found.\n");
}

// A listing's staged copy or moving name with no journal is what a change cut
// short left (or a sysop who removed a damaged journal): named, never taken
// for a listing; with a journal it is the journal's to finish.
TEST(CheckInstallation, NamesStagedListingsNoJournalNames) {
  Installation install;
  WriteFile("U57-1.BBS.moving", Listing("Stale"));
  WriteFile("U57-3.BBS.new-aB3dE9", Listing("Half"));
  WriteFile("U57-2.BBS.moving.txt", "a sysop's own file\r\n");
  EXPECT_EQ(install.Check(),
            (std::pair<int, std::string>{
                0, kDropNote +
                       "note: U57-1.BBS.moving: a listing's staged copy that no journal names, "
                       "left by a change cut short; the next change removes it\n"
                       "note: U57-3.BBS.new-aB3dE9: a listing's staged copy that no journal "
                       "names, left by a change cut short; the next change removes it\n"
                       "All is well.\n"}));
}

// Names and lines of the index reach the sysop's terminal as --list shows
// them: an ESC or OSC sequence in them (a board may write any byte in a
// caller's name) shows as glyphs and never sets a title or the clipboard.
TEST(CheckInstallation, ShowsTheIndexsNamesAndLinesAsTextNeverAsCodes) {
  Installation install;
  WriteFile("Users.Idx", "Ann\x1b]0;x\x07\r\n57\r\n2\r\nAnn\x1b]0;x\x07\r\n9\r\n\x1b[2J\r\n~~~~\r\n");
  const auto [code, report] = install.Check();
  EXPECT_EQ(code, 1);
  EXPECT_EQ(report,
            kDropNote +
            "Users.Idx line 4: a second entry for \"Ann\u2190]0;x\u2022\"\n"
            "Users.Idx line 6: \"\u2190[2J\" is not a listing count of 1 or more\n"
            "2 problems found.\n");
}

// A bulletin or output that no change could write is named, a circle of
// links included (today it passed: its stat failed, so it was skipped), and
// so is the half-written copy a command cut short left beside one.
TEST(CheckInstallation, NamesALoopOfLinksAndHalfWrittenCopies) {
  Installation install;
  ASSERT_EQ(symlink("loop.txt", "node/out/full.txt"), 0);
  ASSERT_EQ(symlink("full.txt", "node/out/loop.txt"), 0);
  WriteFile("node/out/short.txt.new-aB3dE9", "half a bulletin");
  WriteFile("Dialbook.ini", "[exports]\r\nhtml = web/index.html\r\n");
  std::filesystem::create_directories("web");
  ASSERT_EQ(symlink("index.html", "web/index.html"), 0);
  WriteFile("web/index.html.new-Zz9yY8", "half a page");
  const auto [code, report] = install.Check();
  EXPECT_EQ(code, 1);
  EXPECT_EQ(report,
            "Dbk.cfg line 2: the full bulletin \"node/out/full.txt\" cannot be written (File error "
            "40 (Too many levels of symbolic links): node/out/full.txt), so no change can rewrite "
            "it; mend that or name another path\n"
            "note: node/out/short.txt.new-aB3dE9: a half-written copy of \"node/out/short.txt\" "
            "left by a command cut short; remove it\n"
            "Dialbook.ini: the html output \"web/index.html\" cannot be written (File error 40 (Too "
            "many levels of symbolic links): web/index.html), so no change can rewrite it; mend "
            "that or name another path\n"
            "note: node/DOOR.SYS read as DOOR.SYS: a remote visit (line 1 \"COM1:\"); caller \"x\" "
            "(line 10), record \"x\" (line 26), no time limit (line 19), plain-text screens (line "
            "20)\n"
            "2 problems found.\n");
  std::filesystem::remove("web/index.html");
  WriteFile("web/index.html", "a page");
  EXPECT_NE(install.Check().second.find(
                "note: web/index.html.new-Zz9yY8: a half-written copy of \"web/index.html\" left by "
                "a command cut short; remove it\n"),
            std::string::npos);
}

// A FIFO where a display file belongs is named in the door's own words
// ("Wrong medium type" told a sysop nothing).
TEST(CheckInstallation, NamesAFileThatIsNotAFileAsTheDoorDoes) {
  Installation install;
  std::filesystem::remove("Menu.asc");
  // Opening a FIFO for reading normally blocks until a writer comes, and none does here. A check
  // that opened it that way would hang this test instead of failing it.
  ASSERT_EQ(mkfifo("Menu.asc", 0644), 0);
  const auto [code, report] = install.Check();
  EXPECT_EQ(code, 1);
  EXPECT_NE(report.find("Menu.asc: cannot be read (Not a regular file)\n"), std::string::npos)
      << report;
}

// A bulletin path that became a directory stops every change and the
// recovery of one cut short; the check names it, and the journal's note says
// that the next visit cannot simply finish the change.
TEST(CheckInstallation, NamesABulletinPathThatIsADirectory) {
  Installation install;
  std::filesystem::create_directories("node/out/full.txt");
  WriteFile("Dialbook.jnl", "EDIT\r\n");
  const auto [code, report] = install.Check();
  EXPECT_EQ(code, 1);
  EXPECT_EQ(report,
            "Dbk.cfg line 2: the full bulletin \"node/out/full.txt\" is a directory, so no change "
            "can rewrite it; remove it or name another path\n"
            "note: node/DOOR.SYS read as DOOR.SYS: a remote visit (line 1 \"COM1:\"); caller "
            "\"x\" (line 10), record \"x\" (line 26), no time limit (line 19), plain-text screens "
            "(line 20)\n"
            "note: Dialbook.jnl: a change was cut short; the next visit finishes it unless a "
            "problem above stands in its way; until that is mended every change is refused\n"
            "1 problem found.\n");
}

TEST(CheckInstallation, MissingConfigurationAndIndex) {
  Installation install;
  // Without Dbk.cfg no drop-file directory is known, so the report has no drop-file note. Without
  // an index the two U57 files are not called uncounted either, which keeps the total at 2.
  std::filesystem::remove("Dbk.cfg");
  std::filesystem::remove("Users.Idx");
  const auto [code, report] = install.Check();
  EXPECT_EQ(code, 1);
  EXPECT_EQ(report,
            "Dbk.cfg: cannot be read (No such file or directory); dialbook /C writes it\n"
            "Users.Idx: cannot be read (No such file or directory); an empty file is an empty "
            "index\n"
            "2 problems found.\n");
}

TEST(CheckInstallation, SaysWhichDropFileItReadAndWhatItTook) {
  const std::string door32 = "2\r\n6\r\n38400\r\nSome BBS\r\n57\r\nAnn Smith\r\nAnnie\r\n50\r\n45\r\n1\r\n1\r\n";
  const std::string caller =
      "caller \"Ann Smith\" (line 6), record \"57\" (line 5), 45 minutes left (line 9), ANSI "
      "screens (line 10)";
  // The report field leaves out the summary line, which the loop adds according to code.
  struct Row {
    std::string name, contents;
    DoorOptions options;
    int code;
    std::string report;
  };
  DoorOptions alias;
  alias.alias = true;
  DoorOptions remote;
  remote.remote = true;
  DoorOptions line;
  line.lineGiven = true;
  const Row rows[] = {
      {"a socket on line 2", door32, {}, 0,
       "note: node/door32.sys read as DOOR32.SYS: a remote visit (comm type 2) on descriptor 6 "
       "(line 2), when the board leaves it open; " + caller + "\n"},
      {"the handle of line 7", door32, alias, 0,
       "note: node/door32.sys read as DOOR32.SYS: a remote visit (comm type 2) on descriptor 6 "
       "(line 2), when the board leaves it open; caller \"Annie\" (line 7), record \"57\" "
       "(line 5), 45 minutes left (line 9), ANSI screens (line 10)\n"},
      {"no handle", "2\n-1" + door32.substr(4), {}, 0,
       "note: node/door32.sys read as DOOR32.SYS: a remote visit (comm type 2) on standard input "
       "and output (line 2 \"-1\"); " + caller + "\n"},
      {"local", "0" + door32.substr(1), {}, 0,
       "note: node/door32.sys read as DOOR32.SYS: a local visit (comm type 0); " + caller + "\n"},
      {"local with --remote", "0" + door32.substr(1), remote, 0,
       "note: node/door32.sys read as DOOR32.SYS: a remote visit (comm type 0, with --remote) on "
       "descriptor 6 (line 2), when the board leaves it open; " + caller + "\n"},
      {"--line wins", door32, line, 0,
       "note: node/door32.sys read as DOOR32.SYS: a remote visit (comm type 2) on the line --line "
       "names; " + caller + "\n"},
      {"cut short", door32.substr(0, 20), {}, 1,
       "node/door32.sys line 5: missing; DOOR32.SYS has 11 lines\n"},
      {"handle not a number", "2\r\nfd6" + door32.substr(4), {}, 1,
       "node/door32.sys line 2: \"fd6\" is not a handle number\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Installation install;
    // DOOR.SYS is preferred when both files exist, so it has to go or door32.sys would not be
    // read.
    std::filesystem::remove("node/DOOR.SYS");
    WriteFile("node/door32.sys", row.contents);
    EXPECT_EQ(install.Check(row.options),
              (std::pair<int, std::string>{
                  row.code, row.report + (row.code == 0 ? "All is well.\n" : "1 problem found.\n")}));
  }
  // DOOR.SYS goes first; --dropfile names either.
  Installation install;
  WriteFile("node/door32.sys", door32);
  // 39 characters reach just past "DOOR.SYS: a", enough to show which file was read and in which
  // format.
  EXPECT_EQ(install.Check().second.substr(0, 39), "note: node/DOOR.SYS read as DOOR.SYS: a");
  DoorOptions named;
  // The option is in capitals and the file is not: the name is matched without regard to case, and
  // the report shows the spelling on disk. DOOR.SYS is still there, so the option overrides the
  // usual preference.
  named.dropFile = "node/DOOR32.SYS";
  EXPECT_EQ(install.Check(named).second,
            "note: node/door32.sys read as DOOR32.SYS: a remote visit (comm type 2) on descriptor 6 "
            "(line 2), when the board leaves it open; " + caller + "\nAll is well.\n");
}

TEST(CheckInstallation, NamesAByteOrderMarkAndPassesBlanksAfterTheEnd) {
  const std::pair<std::string, std::string> rows[] = {
      {"\xEF\xBB\xBF" "Ann\r\n57\r\n2\r\n~~~~\r\n",
       "note: Users.Idx: begins with a UTF-8 byte-order mark (an editor's); the door reads past "
       "it, and the next change writes the index without it\n"},
      {"Ann\n57\n2\n~~~~\n\n\n", ""},
      {"Ann\n57\n2\n~~~~ \n", ""},
  };
  for (const auto& [index, note] : rows) {
    SCOPED_TRACE(index);
    Installation install;
    WriteFile("Users.Idx", index);
    EXPECT_EQ(install.Check(), (std::pair<int, std::string>{0, kDropNote + note + "All is well.\n"}));
  }
}

TEST(CheckInstallation, NamesTheDropFilesAVisitDoesNotRead) {
  Installation install;
  WriteFile("node/door.sys", "stale\r\n");
  WriteFile("node/door32.sys", "0\r\n");
  const auto now = std::filesystem::file_time_type::clock::now();
  std::filesystem::last_write_time("node/door.sys", now - std::chrono::hours(1));
  std::filesystem::last_write_time("node/DOOR.SYS", now - std::chrono::seconds(10));
  std::filesystem::last_write_time("node/door32.sys", now);
  EXPECT_EQ(install.Check(),
            (std::pair<int, std::string>{
                0, kDropNote +
                       "note: node/door.sys is not read: a visit reads node/DOOR.SYS, the newest "
                       "spelling of the drop file; remove it if the board no longer writes it\n"
                       "note: node/door32.sys is not read: a visit reads node/DOOR.SYS, since "
                       "DOOR.SYS comes first unless a door32.sys is more than a minute newer; "
                       "remove it if the board no longer writes it\n"
                       "All is well.\n"}));
  std::filesystem::remove("node/door32.sys");
  std::filesystem::last_write_time("node/door.sys", now - std::chrono::seconds(10));
  EXPECT_EQ(install.Check(),
            (std::pair<int, std::string>{
                1, "node/door.sys and node/DOOR.SYS are two drop files written at the same "
                   "moment, and either may be this visit's; remove the one the board does not "
                   "write\n"
                   "1 problem found.\n"}));
}

// A check never reads files that another node is changing: it waits for the
// change lock a short while, then says so and checks nothing.
TEST(CheckInstallation, WaitsForAChangeOnAnotherNodeOrSaysItIsUnderWay) {
  Installation install;
  WriteFile("Dialbook.lck", "");
  WriteFile("Dialbook.jnl", "ADD\r\n");  // a live change's journal, not a cut-short one
  const int held = open("Dialbook.lck", O_RDWR);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(install.Check({}, std::chrono::milliseconds(200)),
            (std::pair<int, std::string>{
                75, "A change is under way on another node; run it again.\n"}));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));

  // The change ends while the check waits: the check then runs, and a
  // journal it finds under the lock was left by a door cut short.
  std::thread change([held] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::filesystem::remove("Dialbook.jnl");
    close(held);
  });
  const std::string report = install.Check({}, std::chrono::minutes(1)).second;
  change.join();
  EXPECT_EQ(report.substr(report.size() - 13), "All is well.\n");
  EXPECT_EQ(report.find("Dialbook.jnl"), std::string::npos);
}

// The wait is measured on the environment's clock: one that moves on 31
// seconds at each look gives up a minute's wait at its third look, in the
// time of a tick or two.
TEST(CheckInstallation, MeasuresItsWaitOnTheEnvironmentsClock) {
  struct HurriedEnvironment : FakeEnvironment {
    std::chrono::steady_clock::time_point now{};
    std::chrono::steady_clock::time_point Now() override { return now += std::chrono::seconds(31); }
  };
  Installation install;
  WriteFile("Dialbook.lck", "");
  const int held = open("Dialbook.lck", O_RDWR);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  HurriedEnvironment hurried;
  TextOut out;
  EXPECT_EQ(CheckInstallation(hurried, DoorOptions{}, out, std::chrono::minutes(1)), 75);
  EXPECT_EQ(out.text(), "A change is under way on another node; run it again.\n");
  EXPECT_EQ(hurried.now, std::chrono::steady_clock::time_point{} + std::chrono::seconds(93));
  close(held);
}

TEST(CheckInstallation, TriesTheMonitor) {
  Installation install;
  struct Row {
    std::string monitor;
    std::string problem;  // "" when a visit can use it
  };
  std::filesystem::create_directory("logs");
  std::filesystem::create_hard_link("U57-2.BBS", "logs/linked.txt");
  const Row rows[] = {
      {"logs/monitor.log", ""},  // not there yet: a visit creates it
      {"/dev/null", ""},
      {"nowhere/monitor.log",
       "--monitor nowhere/monitor.log: cannot be opened (No such file or directory); a visit goes "
       "on without it\n"},
      {"logs", "--monitor logs: cannot be opened (Is a directory); a visit goes on without it\n"},
      {"./users.idx", "--monitor ./users.idx: is the door's own Users.Idx; a visit refuses it\n"},
      {"node/out/FULL.TXT",
       "--monitor node/out/FULL.TXT: is the door's own node/out/full.txt; a visit refuses it\n"},
      {"logs/linked.txt", "--monitor logs/linked.txt: is the door's own U57-2.BBS; a visit refuses it\n"},
      {"u57-9.bbs", "--monitor u57-9.bbs: is the door's own u57-9.bbs; a visit refuses it\n"},
      {"Dialbook.jnl", "--monitor Dialbook.jnl: is the door's own Dialbook.jnl; a visit refuses it\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.monitor);
    DoorOptions options;
    options.line.monitorPath = row.monitor;
    EXPECT_EQ(install.Check(options),
              (std::pair<int, std::string>{
                  row.problem.empty() ? 0 : 1,
                  row.problem + kDropNote + (row.problem.empty() ? "All is well.\n" : "1 problem found.\n")}));
  }
  EXPECT_FALSE(std::filesystem::exists("logs/monitor.log"));  // a check creates nothing
}

// Line 19 of 0 or less is no limit, as a number past a day is.
TEST(CheckInstallation, NoTimeLimitForMinutesOfZeroOrLess) {
  // A day has 1440 minutes, so 1441 is the first value past it.
  for (const char* minutes : {"0", "-5", "1441"}) {
    SCOPED_TRACE(minutes);
    Installation install;
    std::string dropFile;
    for (int line = 1; line <= 52; ++line) {
      dropFile += (line == 1 ? "COM1:" : line == 19 ? minutes : "x") + std::string("\r\n");
    }
    WriteFile("node/DOOR.SYS", dropFile);
    EXPECT_NE(install.Check().second.find("no time limit (line 19)"), std::string::npos);
  }
}

}  // namespace
}  // namespace dialbook

namespace dialbook {
namespace {

// Today a FIFO journal hung every node's start while --check said all was
// well; the journal and the lock are looked at without opening what is not
// a regular file.
TEST(CheckInstallation, LooksAtTheJournalAndTheLock) {
  struct Row {
    const char* name;
    std::function<void()> make;
    std::string says;
  };
  const std::vector<Row> rows = {
      {"journal FIFO", [] { ASSERT_EQ(mkfifo("Dialbook.jnl", 0644), 0); },
       "Dialbook.jnl: not a regular file (a link, FIFO or device, which the door never makes); "
       "remove it\n1 problem found.\n"},
      {"journal link", [] { ASSERT_EQ(symlink("/tmp/nowhere-at-all", "Dialbook.jnl"), 0); },
       "Dialbook.jnl: not a regular file (a link, FIFO or device, which the door never makes); "
       "remove it\n1 problem found.\n"},
      {"damaged journal", [] { WriteFile("Dialbook.jnl", "DELETE\r\n57\r\n1\r\n2\r\nrenamed x\r\n"); },
       "Dialbook.jnl: record 1 (at byte 0) is damaged, so the change it records cannot be "
       "finished safely; check Users.Idx and the listing files, then remove Dialbook.jnl\n"
       "1 problem found.\n"},
      {"lock link", [] { ASSERT_EQ(symlink("/tmp/nowhere-at-all", "Dialbook.lck"), 0); },
       "Dialbook.lck: not a regular file (a link, FIFO or device); no change can be made until "
       "it is removed\n1 problem found.\n"},
      {"Temp.Idx left", [] { WriteFile("Temp.Idx", "half"); },
       "note: Temp.Idx: left by a change cut short; the next visit removes it\nAll is well.\n"},
      {"open to all", [] { ASSERT_EQ(chmod(".", 0777), 0); },
       "note: warning: the installation directory can be written by other users\nAll is well.\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Installation install;
    row.make();
    const auto [code, out] = install.Check();
    EXPECT_EQ(out, kDropNote + row.says);
    EXPECT_EQ(code, row.says.ends_with("All is well.\n") ? 0 : 1);
  }
}

}  // namespace
}  // namespace dialbook
