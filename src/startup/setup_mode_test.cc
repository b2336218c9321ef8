/*
 * Drives set-up mode against a fake platform in a temporary directory, with scripted keyboard and
 * serial input, and compares the files and the console, serial and screen output with exact
 * expected text. Two tests go through RunDoor, so they also cover the visit or exit code that
 * follows; the others call RunSetup or LoadConfig directly.
 */
#include "startup/setup_mode.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "doorio/testing/fake_platform.h"
#include "doorio/testing/temp_dir.h"
#include "startup/config_file.h"
#include "startup/door.h"

namespace dialbook {
namespace {

TEST(RunSetup, WritesSixLinesAndTheDoorGoesOnWithThem) {
  TempDir dir;
  WriteFile("Cfig.ans", "[form]\r\n");
  // The old file's capitals matter: set-up creates "dbk.cfg", yet the directory must still hold
  // one file, spelled DBK.CFG.
  WriteFile("DBK.CFG", "old\r\n");
  std::filesystem::create_directory("bbs");
  std::string dropFile = "COM1:\r\n";
  for (int line = 2; line < 20; ++line) dropFile += "x\r\n";
  WriteFile("bbs/DOOR.SYS", dropFile + "GR\r\n");
  WriteFile("Header.ans", "h\r\n");
  WriteFile("Menu.ans", "m\r\n");
  FakePlatform platform;
  // The empty third answer must keep its own line in the file, or the board name would load as a
  // bulletin path.
  platform.keyboardLines = {"bbs", "/srv/full.txt", "", "Night Owl", std::string(200, 's')};
  // The first Enter leaves the welcome, q answers the menu, and the last Enter leaves the closing
  // prompt.
  platform.serialInput = "\rq\r";
  DoorOptions options;
  options.line.setup = true;
  EXPECT_EQ(RunDoor(platform, options), 0);

  EXPECT_EQ(ListDir(), "Cfig.ans DBK.CFG Header.ans Menu.ans bbs");
  // Of the 200 characters typed, 126 reach the file, though RunSetup passes 255 as the limit.
  const std::string spare(126, 's');
  EXPECT_EQ(ReadFile("DBK.CFG"),
            "bbs\r\n/srv/full.txt\r\n\r\nNight Owl\r\n" + spare + "\r\n0\r\n");
  EXPECT_EQ(platform.console,
            "[form]\r\n"
            "\x1b[2;24H" "\x1b[3;35H" "\x1b[4;35H" "\x1b[5;16H" "\x1b[6;20H"
            "\x1b[16;2HDbk.cfg is written. A visit starts now and reads DOOR.SYS; where the"
            "\x1b[17;2Hboard has not written one yet, it ends with \"File error 2\". Next: check"
            "\x1b[18;2Hthe installation with dialbook --check, then start the door from the board."
            "\x1b[19;1H"
            "\x1b[2Jh\r\n\r\nWelcome to Dialbook!\r\nPress  <ENTER>  To Continue...\r\n"
            "\x1b[2Jm\r\n      Please Enter Your Selection: \x1b[2J"
            "\x1b[2Jh\r\nPress  <ENTER>  To Continue...\r\n");
  // The form and its cursor moves are absent here: set-up writes to the local console alone.
  EXPECT_EQ(platform.serial,
            "\x1b[2Jh\r\n\r\nWelcome to Dialbook!\r\nPress  <ENTER>  To Continue...\r\n"
            "\x1b[2Jm\r\n      Please Enter Your Selection: \x1b[2J"
            "\x1b[2Jh\r\nPlease Wait while Night Owl Reloads.\r\nPress  <ENTER>  To Continue...\r\n");
  EXPECT_EQ(platform.screen, "Please Wait while Night Owl Reloads.\r\n");
  // The 36 characters of the message plus CR and LF make 38; background 1 and colour 15 give 0x1F.
  EXPECT_EQ(platform.screenAttributes, std::string(38, '\x1F'));  // white on blue stays

  DoorConfig loaded;
  LoadConfig(platform, loaded);
  EXPECT_EQ(loaded.dropFileDir, "bbs");
  EXPECT_EQ(loaded.shortBulletinPath, "");
  EXPECT_EQ(loaded.spareSetting, spare);
  EXPECT_EQ(loaded.dropFilePath, "bbs/Door.sys");
}

// A set-up that does not finish (the keyboard gone before the fifth value,
// a missing form) leaves the working configuration as it was, and nothing
// beside it.
TEST(RunSetup, StoppedBeforeTheFifthLineLeavesTheOldFile) {
  TempDir dir;
  WriteFile("Cfig.ans", "[form]\r\n");
  WriteFile("Dbk.cfg", "old\r\n");
  FakePlatform platform;
  platform.keyboardLines = {"a", "b", "c", "d"};
  DoorConfig config;
  // The fifth read throws before the first WriteLine, as all values are read before one is
  // written.
  EXPECT_THROW(RunSetup(platform, config), FakeInputExhausted);
  EXPECT_EQ(ReadFile("Dbk.cfg"), "old\r\n");
  EXPECT_EQ(ListDir(), "Cfig.ans Dbk.cfg");
}

TEST(RunSetup, MissingFormEndsWithTheOldFileKept) {
  TempDir dir;
  WriteFile("Dbk.cfg", "old\r\n");
  FakePlatform platform;
  DoorOptions options;
  options.line.setup = true;
  // The new file is already created when opening the form fails, so this path has to remove it
  // too.
  EXPECT_EQ(RunDoor(platform, options), 2);
  EXPECT_EQ(ReadFile("Dbk.cfg"), "old\r\n");
  EXPECT_EQ(ListDir(), "Dbk.cfg");
  EXPECT_EQ(platform.screen, "File error 2 (No such file or directory): Cfig.ans\r\n");
  EXPECT_EQ(platform.console + platform.serial, "");
}

TEST(LoadConfig, LfOnlyAndShortFiles) {
  TempDir dir;
  WriteFile("dbk.cfg", "/bbs/node1\nfull\n");
  FakePlatform platform;
  DoorConfig config;
  LoadConfig(platform, config);
  EXPECT_EQ(config.dropFileDir, "/bbs/node1");
  EXPECT_EQ(config.fullBulletinPath, "full");
  // Lines the file lacks load as empty values, without an error.
  EXPECT_EQ(config.hostBoardName, "");
  EXPECT_EQ(config.dropFilePath, "/bbs/node1/Door.sys");
}

}  // namespace
}  // namespace dialbook
