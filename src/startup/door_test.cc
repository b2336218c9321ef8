/*
 * Plays whole visits through RunDoor and compares the exact bytes, ports, exit codes and log lines
 * they leave. The tests build a small installation of real files, script the caller's keys in a
 * FakePlatform and read back what it recorded. Expected output is put together from the screen
 * constants, with one kMenu for each drawing of the menu. The door opens its files by relative
 * names, so the installation has to be in place before RunDoor is called.
 */
#include "startup/door.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "doorio/program_end.h"
#include "doorio/testing/fake_platform.h"
#include "doorio/testing/temp_dir.h"

namespace dialbook {
namespace {

using namespace std::string_literals;

std::string DropFile(const std::string& port, const std::string& graphics = "GR") {
  std::vector<std::string> lines(52, "x");
  lines[0] = port;
  lines[9] = "Ann Smith";
  lines[18] = "45";
  lines[19] = graphics;
  lines[25] = "57";
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// An installation with one-line screens, so a visit's bytes read plainly.
struct Installation {
  TempDir dir;
  explicit Installation(const std::string& port, const std::string& graphics = "GR") {
    WriteFile("Dbk.cfg", "nodes\r\nFull.txt\r\nShort.txt\r\nTest BBS\r\nspare\r\n");
    std::filesystem::create_directory("nodes");
    WriteFile("nodes/DOOR.SYS", DropFile(port, graphics));
    WriteFile("Header.ans", "[header.ans]\r\n");
    WriteFile("Header.asc", "[header.asc]\r\n");
    WriteFile("Menu.ans", "[menu.ans]\r\n");
    WriteFile("Menu.asc", "[menu.asc]\r\n");
  }
};

const std::string kWelcome =
    "\x1b[2J"
    "[header.ans]\r\n"
    "\r\n"
    "Welcome to Dialbook!\r\n"
    "Press  <ENTER>  To Continue...\r\n";
const std::string kMenu =
    "\x1b[2J"
    "[menu.ans]\r\n"
    "      Please Enter Your Selection: "
    "\x1b[2J";
const std::string kGoodbyeRemote =
    "\x1b[2J"
    "[header.ans]\r\n"
    "Please Wait while Test BBS Reloads.\r\n"
    "Press  <ENTER>  To Continue...\r\n";
const std::string kGoodbyeConsole =
    "\x1b[2J"
    "[header.ans]\r\n"
    "Press  <ENTER>  To Continue...\r\n";

TEST(RunDoor, RemoteVisit) {
  Installation install("COM1:");
  FakePlatform platform;
  // Any key passes the welcome screen; "#" is never seen; x and 5 redraw the
  // menu; "q" quits; only Enter passes the goodbye screen.
  platform.serialInput = "#zx5#qab\r";
  EXPECT_EQ(RunDoor(platform, {}), 0);
  // Three menus: the first, then one redraw each for x and 5. The "#" before q draws nothing, and
  // a and b leave the goodbye screen waiting for Enter.
  EXPECT_EQ(platform.serial, kWelcome + kMenu + kMenu + kMenu + kGoodbyeRemote);
  EXPECT_EQ(platform.console, kWelcome + kMenu + kMenu + kMenu + kGoodbyeConsole);
  EXPECT_EQ(platform.screen, "Please Wait while Test BBS Reloads.\r\n");
  // The one screen line is 35 characters plus CR and LF, 37 bytes, each in colour 14 (0x0E), which
  // Visit sets before it reads any file.
  EXPECT_EQ(platform.screenAttributes, std::string(37, '\x0E'));
  // The fake records ports from 0: start-up opens port 2, seen here as 1, before the drop file is
  // read, and the visit then sends on COM1, seen as 0.
  EXPECT_EQ(platform.initPorts, std::vector<uint16_t>{1});
  // 9600 baud, 8 data bits, no parity and 1 stop bit pack into one byte: 111 for the speed, 00 for
  // parity, 0 for the stop bit and 11 for the length give 0xE3.
  EXPECT_EQ(platform.setLineCalls, (std::vector<std::pair<uint16_t, uint8_t>>{{1, 0xE3}}));
  EXPECT_EQ(platform.sendPorts, std::vector<uint16_t>{0});  // COM1 from the drop file
  EXPECT_EQ(platform.visitModes, std::vector<bool>{false});
  EXPECT_EQ(platform.visitMinutesLeft, std::vector<int>{45});  // DOOR.SYS line 19
  EXPECT_EQ(platform.serialInput, "");
}

TEST(RunDoor, LocalVisitSendsNoSerialByte) {
  Installation install("COM0:", "NG");
  FakePlatform platform;
  platform.keyboardLines = {"anything"};
  // An extended key is one key at the menu: Page Down (0, then the scan code
  // "Q") redraws it once and never quits.
  platform.keyboardKeys = "\0Qx5q\r"s;
  EXPECT_EQ(RunDoor(platform, {}), 0);
  const std::string welcome =
      "\x1b[2J[header.asc]\r\n\r\nWelcome to Dialbook!\r\nPress  <ENTER>  To Continue...\r\n";
  const std::string menu = "\x1b[2J[menu.asc]\r\n      Please Enter Your Selection: \x1b[2J";
  const std::string goodbye = "\x1b[2J[header.asc]\r\nPress  <ENTER>  To Continue...\r\n";
  // Four menus from three redraws: the first drawing, then Page Down, x and 5.
  EXPECT_EQ(platform.console, welcome + menu + menu + menu + menu + goodbye);
  EXPECT_EQ(platform.screen, "Please Wait while Test BBS Reloads.\r\n");
  EXPECT_EQ(platform.serial, "");
  EXPECT_EQ(platform.visitModes, std::vector<bool>{true});
}

// Enter passes the welcome, e and E make the same choice, and 1 and x dismiss its message. On the
// serial line a NUL is a key by itself: it redraws the menu and the q after it still quits, unlike
// the keyboard's two-byte extended keys.
TEST(RunDoor, MenuKeysInEitherCase) {
  Installation install("COM1:");
  FakePlatform platform;
  platform.serialInput = "\re1Ex\0q\r"s;
  EXPECT_EQ(RunDoor(platform, {}), 0);
  const std::string noEntries =
      "      \x1b[1;31;40mYou Have No Entries In The BBS List!\x1b[1;30;40m\r\n"
      "      \x1b[1;31;40mPress Any Key To Continue\x1b[1;33;40m\r\n";
  EXPECT_EQ(platform.serial,
            kWelcome + kMenu + noEntries + kMenu + noEntries + kMenu + kMenu + kGoodbyeRemote);
}

TEST(RunDoor, LocalGoodbyeWaitsForEnter) {
  Installation install("COM0:");
  FakePlatform platform;
  platform.keyboardLines = {""};
  // The q leaves the menu, but x does not pass the goodbye screen. The fake then has no input
  // left, and its exception gets through RunDoor, which catches ProgramEnded alone.
  platform.keyboardKeys = "qx";
  EXPECT_THROW(RunDoor(platform, {}), FakeInputExhausted);
}

TEST(RunDoor, RemoteOptionMakesACom0VisitRemote) {
  Installation install("COM0:");
  FakePlatform platform;
  platform.serialInput = "\rq\r";
  DoorOptions options;
  options.remote = true;
  EXPECT_EQ(RunDoor(platform, options), 0);
  EXPECT_EQ(platform.serial, kWelcome + kMenu + kGoodbyeRemote);
  EXPECT_EQ(platform.sendPorts, std::vector<uint16_t>{1});
}

TEST(RunDoor, DropFileOptionReadsAnotherNodesFile) {
  Installation install("COM1:");
  std::filesystem::create_directory("node2");
  // COM4: here against COM1: in nodes tells the two files apart: port 3, counted from 0, shows
  // that the option's file was read.
  WriteFile("node2/door.sys", DropFile("COM4:"));
  FakePlatform platform;
  platform.serialInput = "\rq\r";
  DoorOptions options;
  options.dropFile = "node2/Door.sys";
  EXPECT_EQ(RunDoor(platform, options), 0);
  EXPECT_EQ(platform.sendPorts, std::vector<uint16_t>{3});
}

TEST(RunDoor, NoDriverEndsWithCodeOneBeforeAnythingElse) {
  for (bool setup : {false, true}) {
    SCOPED_TRACE(setup);
    Installation install("COM0:");
    FakePlatform platform;
    platform.driverLoaded = false;
    DoorOptions options;
    options.line.setup = setup;
    EXPECT_EQ(RunDoor(platform, options), 1);
    EXPECT_EQ(platform.screen, "\r\n\x04 Fossil driver is not loaded.\r\n");
    EXPECT_EQ(platform.console + platform.serial, "");
    EXPECT_EQ(ReadFile("Dbk.cfg"), "nodes\r\nFull.txt\r\nShort.txt\r\nTest BBS\r\nspare\r\n");
  }
}

// The screen gets the one-line report; the host's log also the full path and
// what to do next where a start cannot go on without the file.
TEST(RunDoor, MissingFilesEndWithTheirErrorNumber) {
  struct Row {
    const char* name;
    const char* erase;
    std::string report;
    std::string log;  // after the report's file name: the rest of the host's log line
    std::string console;
  };
  const Row rows[] = {
      {"configuration", "Dbk.cfg", "File error 2 (No such file or directory): Dbk.cfg",
       "; run dialbook /C there to write it, or is --home right?", ""},
      {"drop file", "nodes/DOOR.SYS", "File error 2 (No such file or directory): nodes/Door.sys",
       "; the board writes it for each caller: are line 1 of Dbk.cfg and --dropfile right?", ""},
      {"welcome screen", "Header.ans", "File error 2 (No such file or directory): header.ans",
       "", "\x1b[2J"},
      {"menu screen", "Menu.ans", "File error 2 (No such file or directory): Menu.ans", "",
       kWelcome + "\x1b[2J"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Installation install("COM1:");
    std::filesystem::remove(row.erase);
    FakePlatform platform;
    platform.serialInput = "\r";
    EXPECT_EQ(RunDoor(platform, {}), 2);
    EXPECT_EQ(platform.screen, row.report + "\r\n");
    std::string log = row.report;
    if (!row.log.empty()) {
      // The file name follows the report's last space, which works because no name here contains
      // one. The working directory goes in front of it. Rows without a remedy skip this, as their
      // log repeats the screen's line.
      const std::size_t name = log.rfind(' ') + 1;
      log = log.substr(0, name) + std::filesystem::current_path().string() + "/" +
            log.substr(name) + row.log;
    }
    EXPECT_EQ(platform.errorReports, log + "\n");
    EXPECT_EQ(platform.console, row.console);
  }
  // A --home that is not there: the path as given, and the question.
  FakePlatform platform;
  DoorOptions options;
  options.home = "/nonexistent/dialbook";
  EXPECT_EQ(RunDoor(platform, options), 2);
  EXPECT_EQ(platform.errorReports,
            "File error 2 (No such file or directory): /nonexistent/dialbook; is --home right?\n");
}

TEST(RunDoor, ShortConfigurationLooksForDoorSysAtTheRoot) {
  Installation install("COM1:");
  // Five missing lines read as empty strings and raise no error. The empty directory plus
  // "/Door.sys" is then the path that fails, and errno 2 becomes the exit code.
  WriteFile("Dbk.cfg", "");
  FakePlatform platform;
  EXPECT_EQ(RunDoor(platform, {}), 2);
  EXPECT_EQ(platform.screen, "File error 2 (No such file or directory): /Door.sys\r\n");
}

TEST(RunDoor, EmptyDisplayFileShowsOnlyTheClearScreen) {
  Installation install("COM1:");
  WriteFile("Menu.ans", "");
  // Byte 0x1A ends the display, so "hidden" must not reach the caller on the welcome screen or on
  // the goodbye, which shows the header again.
  WriteFile("Header.ans", "top\r\n\x1A" "hidden\r\n");
  FakePlatform platform;
  platform.serialInput = "\rq\r";
  EXPECT_EQ(RunDoor(platform, {}), 0);
  EXPECT_EQ(platform.serial,
            "\x1b[2Jtop\r\n\r\nWelcome to Dialbook!\r\nPress  <ENTER>  To Continue...\r\n"
            "\x1b[2J      Please Enter Your Selection: \x1b[2J"
            "\x1b[2Jtop\r\nPlease Wait while Test BBS Reloads.\r\nPress  <ENTER>  To Continue...\r\n");
}

std::string Door32(const std::string& commType, const std::string& handle) {
  return commType + "\r\n" + handle +
         "\r\n38400\r\nSome BBS 1.0\r\n57\r\nAnn Smith\r\nAnnie\r\n50\r\n45\r\n1\r\n1\r\n";
}

TEST(RunDoor, Door32SysHandsOverTheCallersLine) {
  struct Row {
    std::string name, door32;
    bool remote, lineGiven;
    LineHandle answer;
    std::vector<int> offered;  // handles the door asked the layer to take
    bool localVisit;
  };
  const Row rows[] = {
      {"telnet with a socket", Door32("2", "6"), false, false, LineHandle::kTaken, {6}, false},
      {"serial with a terminal", Door32("1", "4"), false, false, LineHandle::kTaken, {4}, false},
      {"a closed handle: the standard streams", Door32("2", "6"), false, false,
       LineHandle::kNotOpen, {6}, false},
      {"no handle", Door32("2", "-1"), false, false, LineHandle::kTaken, {}, false},
      {"handle 0 is none", Door32("2", "0"), false, false, LineHandle::kTaken, {}, false},
      {"local: the handle is not used", Door32("0", "5"), false, false, LineHandle::kTaken, {},
       true},
      {"local made remote by --remote", Door32("0", "5"), true, false, LineHandle::kTaken, {5},
       false},
      {"an explicit --line wins", Door32("2", "6"), false, true, LineHandle::kTaken, {}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Installation install("COM1:");
    // DOOR.SYS comes first unless door32.sys is more than a minute newer, so it has to go for the
    // row's file to be read.
    std::filesystem::remove("nodes/DOOR.SYS");
    WriteFile("nodes/door32.sys", row.door32);
    FakePlatform platform;
    platform.lineHandleAnswer = row.answer;
    platform.serialInput = "\rq\r";
    platform.keyboardLines = {""};
    platform.keyboardKeys = "q\r";
    DoorOptions options;
    options.remote = row.remote;
    options.lineGiven = row.lineGiven;
    EXPECT_EQ(RunDoor(platform, options), 0);
    // Visit offers the handle when the visit is remote once --remote is applied, the handle is not
    // negative and no --line was given. Comm type 0 with handle 5 therefore gives no offer by
    // itself and {5} with --remote.
    EXPECT_EQ(platform.lineHandles, row.offered);
    EXPECT_EQ(platform.visitModes, std::vector<bool>{row.localVisit});
    EXPECT_EQ(platform.visitMinutesLeft, std::vector<int>{45});
    if (row.localVisit) {
      EXPECT_EQ(platform.serial, "");
    } else {
      EXPECT_EQ(platform.serial, kWelcome + kMenu + kGoodbyeRemote);
      EXPECT_EQ(platform.sendPorts, std::vector<uint16_t>{1});  // COM2, as start-up set it
    }
  }
}

TEST(RunDoor, Door32SysHandleOnAFileEndsBeforeAnythingChanges) {
  Installation install("COM1:");
  WriteFile("nodes/door32.sys", Door32("2", "5"));
  WriteFile("Dialbook.jnl", "left by a killed door");
  FakePlatform platform;
  // The handle is tried before StartVisit and before recovery, so a refusal leaves no visit mode
  // recorded and the journal untouched.
  platform.lineHandleAnswer = LineHandle::kNotALine;
  platform.lineHandleWhat = "a regular file";
  DoorOptions options;
  options.dropFile = "nodes/door32.sys";
  EXPECT_EQ(RunDoor(platform, options), kExitBadDropFile);
  const std::string report =
      "nodes/door32.sys line 2: descriptor 5 is a regular file, not a socket or a terminal";
  EXPECT_EQ(platform.screen, report + "\r\n");
  EXPECT_EQ(platform.errorReports, report + "\n");
  EXPECT_EQ(platform.console + platform.serial, "");
  EXPECT_TRUE(platform.visitModes.empty());
  EXPECT_EQ(ReadFile("Dialbook.jnl"), "left by a killed door");  // no recovery ran
}

TEST(RunDoor, DropFileDirectoryPrefersDoorSys) {
  Installation install("COM3:");  // nodes/DOOR.SYS
  WriteFile("nodes/DOOR32.SYS", Door32("0", "-1"));
  FakePlatform platform;
  platform.serialInput = "\rq\r";
  EXPECT_EQ(RunDoor(platform, {}), 0);
  EXPECT_EQ(platform.sendPorts, std::vector<uint16_t>{2});  // COM3 from DOOR.SYS
  std::filesystem::remove("nodes/DOOR.SYS");
  FakePlatform local;
  local.keyboardLines = {""};
  local.keyboardKeys = "q\r";
  EXPECT_EQ(RunDoor(local, {}), 0);
  EXPECT_EQ(local.visitModes, std::vector<bool>{true});  // door32.sys comm type 0
}

// The board writes the drop file for each visit: a spelling left by an
// earlier one is never read as this caller's.
TEST(RunDoor, OfSeveralDropFilesTheNewestIsRead) {
  struct Row {
    const char* name;
    std::vector<std::pair<std::string, int>> files;  // name and age in seconds
    std::vector<uint16_t> ports;
  };
  // The port tells which file was read: DOOR.SYS says COM1 and gives 0, door.sys says COM4 and
  // gives 3, and door32.sys names no port, which leaves start-up's 1.
  const Row rows[] = {
      {"a stale door.sys beside a fresh DOOR.SYS", {{"door.sys", 3600}, {"DOOR.SYS", 0}}, {0}},
      {"a stale DOOR.SYS beside a fresh door.sys", {{"DOOR.SYS", 3600}, {"door.sys", 0}}, {3}},
      {"a stale DOOR.SYS beside a fresh door32.sys", {{"DOOR.SYS", 3600}, {"door32.sys", 0}},
       {1}},
  };
  const auto now = std::filesystem::file_time_type::clock::now();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Installation install("COM1:");
    // All three spellings exist at first; the loop below sets the age of those the row names and
    // removes the others. DOOR.SYS and door.sys are two files, so the file system has to tell
    // upper from lower case.
    WriteFile("nodes/door.sys", DropFile("COM4:"));
    WriteFile("nodes/door32.sys", Door32("2", "-1"));
    for (const char* name : {"DOOR.SYS", "door.sys", "door32.sys"}) {
      bool kept = false;
      for (const auto& [file, age] : row.files) {
        if (file != name) continue;
        kept = true;
        std::filesystem::last_write_time("nodes/" + file, now - std::chrono::seconds(age));
      }
      if (!kept) std::filesystem::remove(std::string("nodes/") + name);
    }
    FakePlatform platform;
    platform.serialInput = "\rq\r";
    EXPECT_EQ(RunDoor(platform, {}), 0);
    EXPECT_EQ(platform.sendPorts, row.ports);
  }
  // Two spellings of one moment: either may be this visit's.
  Installation install("COM1:");
  WriteFile("nodes/door.sys", DropFile("COM4:"));
  // One time value is set on both files, since two separate writes could differ and the newer file
  // would then be chosen.
  const auto when = now - std::chrono::seconds(5);
  std::filesystem::last_write_time("nodes/door.sys", when);
  std::filesystem::last_write_time("nodes/DOOR.SYS", when);
  FakePlatform platform;
  EXPECT_EQ(RunDoor(platform, {}), kExitBadDropFile);
  const std::string report =
      "nodes/door.sys and nodes/DOOR.SYS are two drop files written at the same moment, and "
      "either may be this visit's; remove the one the board does not write";
  EXPECT_EQ(platform.screen, report + "\r\n");
  EXPECT_EQ(platform.errorReports, report + "\n");
  EXPECT_EQ(platform.console + platform.serial, "");
}

TEST(RunDoor, AliasNamesTheCallerByHandle) {
  Installation install("COM1:");
  std::filesystem::remove("nodes/DOOR.SYS");
  WriteFile("nodes/door32.sys", Door32("2", "-1"));
  WriteFile("Users.Idx", "Annie\r\n57\r\n1\r\n~~~~\r\n");
  WriteFile("U57-1.BBS", "Annie's Board\r\n" + std::string(13, '\r') + std::string(13, '\n'));
  for (bool alias : {false, true}) {
    SCOPED_TRACE(alias);
    // With the alias, e lists the board and asks for a number, so the 0 needs an Enter after it.
    // Without it, 0 is just the key that dismisses the message. Both runs then reach the menu
    // again, where q quits.
    FakePlatform platform;
    platform.serialInput = alias ? "\re0\rq\r" : "\re0q\r";  // "0" passes "Press Any Key"
    DoorOptions options;
    options.alias = alias;
    EXPECT_EQ(RunDoor(platform, options), 0);
    const std::string edit =
        alias ? "\x1b[2J\x1b[1;33;40m\r\n\x1b[1;1H 1. Annie's Board\r\n"
                " \r\nEnter Number of BBS to Change (0 quits): 0"
              : "      \x1b[1;31;40mYou Have No Entries In The BBS List!\x1b[1;30;40m\r\n"
                "      \x1b[1;31;40mPress Any Key To Continue\x1b[1;33;40m\r\n";
    EXPECT_EQ(platform.serial, kWelcome + kMenu + edit + kMenu + kGoodbyeRemote);
  }
}

}  // namespace
}  // namespace dialbook
