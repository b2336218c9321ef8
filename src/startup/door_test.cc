#include "startup/door.h"

#include <gtest/gtest.h>

#include <filesystem>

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
  EXPECT_EQ(platform.serial, kWelcome + kMenu + kMenu + kMenu + kGoodbyeRemote);
  EXPECT_EQ(platform.console, kWelcome + kMenu + kMenu + kMenu + kGoodbyeConsole);
  EXPECT_EQ(platform.screen, "Please Wait while Test BBS Reloads.\r\n");
  EXPECT_EQ(platform.screenAttributes, std::string(37, '\x0E'));
  EXPECT_EQ(platform.initPorts, std::vector<uint16_t>{1});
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
  // An extended key comes as 0 then its scan code, and page-down's scan code
  // is "Q".
  platform.keyboardKeys = "x5\0Q\r"s;
  EXPECT_EQ(RunDoor(platform, {}), 0);
  const std::string welcome =
      "\x1b[2J[header.asc]\r\n\r\nWelcome to Dialbook!\r\nPress  <ENTER>  To Continue...\r\n";
  const std::string menu = "\x1b[2J[menu.asc]\r\n      Please Enter Your Selection: \x1b[2J";
  const std::string goodbye = "\x1b[2J[header.asc]\r\nPress  <ENTER>  To Continue...\r\n";
  EXPECT_EQ(platform.console, welcome + menu + menu + menu + menu + goodbye);
  EXPECT_EQ(platform.screen, "Please Wait while Test BBS Reloads.\r\n");
  EXPECT_EQ(platform.serial, "");
  EXPECT_EQ(platform.visitModes, std::vector<bool>{true});
}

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
    options.setup = setup;
    EXPECT_EQ(RunDoor(platform, options), 1);
    EXPECT_EQ(platform.screen, "\r\n\x04 Fossil driver is not loaded.\r\n");
    EXPECT_EQ(platform.console + platform.serial, "");
    EXPECT_EQ(ReadFile("Dbk.cfg"), "nodes\r\nFull.txt\r\nShort.txt\r\nTest BBS\r\nspare\r\n");
  }
}

TEST(RunDoor, MissingFilesEndWithTheirErrorNumber) {
  struct Row {
    const char* name;
    const char* erase;
    std::string report;
    std::string console;
  };
  const Row rows[] = {
      {"configuration", "Dbk.cfg", "File error 2 (No such file or directory): Dbk.cfg", ""},
      {"drop file", "nodes/DOOR.SYS",
       "File error 2 (No such file or directory): nodes/Door.sys", ""},
      {"welcome screen", "Header.ans",
       "File error 2 (No such file or directory): header.ans", "\x1b[2J"},
      {"menu screen", "Menu.ans", "File error 2 (No such file or directory): Menu.ans",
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
    EXPECT_EQ(platform.errorReports, row.report + "\n");
    EXPECT_EQ(platform.console, row.console);
  }
}

TEST(RunDoor, ShortConfigurationLooksForDoorSysAtTheRoot) {
  Installation install("COM1:");
  WriteFile("Dbk.cfg", "");
  FakePlatform platform;
  EXPECT_EQ(RunDoor(platform, {}), 2);
  EXPECT_EQ(platform.screen, "File error 2 (No such file or directory): /Door.sys\r\n");
}

TEST(RunDoor, EmptyDisplayFileShowsOnlyTheClearScreen) {
  Installation install("COM1:");
  WriteFile("Menu.ans", "");
  WriteFile("Header.ans", "top\r\n\x1A" "hidden\r\n");
  FakePlatform platform;
  platform.serialInput = "\rq\r";
  EXPECT_EQ(RunDoor(platform, {}), 0);
  EXPECT_EQ(platform.serial,
            "\x1b[2Jtop\r\n\r\nWelcome to Dialbook!\r\nPress  <ENTER>  To Continue...\r\n"
            "\x1b[2J      Please Enter Your Selection: \x1b[2J"
            "\x1b[2Jtop\r\nPlease Wait while Test BBS Reloads.\r\nPress  <ENTER>  To Continue...\r\n");
}

}  // namespace
}  // namespace dialbook
