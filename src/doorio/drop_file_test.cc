/*
 * Exercises the DOOR.SYS reader on real files and the minutes parser on bare strings. DropFile
 * builds a complete file text, the tests write it to disk, and ReadDropFile fills a DoorContext
 * whose fields are then compared. The files are written as DOOR.SYS or door.sys but read as
 * Door.sys, so the lookup in another case is covered along the way.
 */
#include "doorio/drop_file.h"

#include <gtest/gtest.h>

#include "doorio/program_end.h"
#include "doorio/testing/fake_platform.h"
#include "doorio/testing/temp_dir.h"

namespace dialbook {
namespace {

// A DOOR.SYS with the given port, name, graphics and record on lines 1, 10,
// 20 and 26, every other line numbered.
std::string DropFile(const std::string& port, const std::string& graphics,
                     const std::string& eol = "\r\n") {
  std::string text;
  // Thirty lines run past the 26 that are read, and the numbered filler makes a value taken from
  // the wrong line show up as such.
  for (int line = 1; line <= 30; ++line) {
    std::string value = "line" + std::to_string(line);
    if (line == 1) value = port;
    if (line == 10) value = "Ann Smith";
    if (line == 20) value = graphics;
    if (line == 26) value = "57";
    text += value + eol;
  }
  return text;
}

TEST(ReadDropFile, PortsAndGraphics) {
  struct Row {
    std::string name, contents;
    bool local;
    int16_t port;
    bool ansi;
  };
  // A port that matches no known text, such as "com1:" or "COM0:STDIO", must leave commPort at the
  // 9 set before the read. Lower-case "gr" does not turn ANSI on.
  const Row rows[] = {
      {"COM0", DropFile("COM0:", "GR"), true, 0, true},
      {"COM1", DropFile("COM1:", "GR"), false, 1, true},
      {"COM2", DropFile("COM2:", "NG"), false, 2, false},
      {"COM3", DropFile("COM3:", "GR"), false, 3, true},
      {"COM4", DropFile("COM4:", "gr"), false, 4, false},
      {"lower case", DropFile("com1:", "GR"), false, 9, true},
      {"COM5", DropFile("COM5:", "GR"), false, 9, true},
      {"COM0:STDIO", DropFile("COM0:STDIO", "GR"), false, 9, true},
      {"LF only", DropFile("COM3:", "GR", "\n"), false, 3, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    WriteFile("DOOR.SYS", row.contents);
    FakePlatform platform;
    DoorContext context;
    context.commPort = 9;  // what start-up set
    ReadDropFile(platform, "Door.sys", context);
    EXPECT_EQ(context.localMode, row.local);
    EXPECT_EQ(context.commPort, row.port);
    EXPECT_EQ(context.ansiGraphics, row.ansi);
    EXPECT_EQ(context.callerName, "Ann Smith");
    EXPECT_EQ(context.callerRecord, "57");
  }
}

TEST(MinutesLeft, SaneNumbersOnly) {
  // 1440 is the last value accepted. Only spaces are trimmed, so a tab fails, as does a space
  // between digits. The long row of nines is refused at its fourth digit, when the total is 9999.
  const std::pair<std::string, int> rows[] = {
      {"45", 45},      {"  7 ", 7},   {"1", 1},      {"1440", 1440}, {"1441", -1},
      {"9999", -1},    {"32767", -1}, {"65535", -1}, {"0", -1},      {"", -1},
      {"-5", -1},      {"12a", -1},   {"1 2", -1},   {"\t9", -1},    {"99999999999999", -1},
  };
  for (const auto& [line, minutes] : rows) {
    SCOPED_TRACE(line);
    EXPECT_EQ(MinutesLeft(line), minutes);
  }
}

TEST(ReadDropFile, MinutesLeftFromLine19) {
  TempDir dir;
  std::string text = DropFile("COM2:", "GR");
  // Replaces just the six characters of the filler and keeps the line end, so the lines after it
  // hold their numbers.
  text.replace(text.find("line19"), 6, "38");
  WriteFile("DOOR.SYS", text);
  FakePlatform platform;
  DoorContext context;
  ReadDropFile(platform, "Door.sys", context);
  EXPECT_EQ(context.minutesLeft, 38);
  EXPECT_EQ(context.ansiGraphics, true);  // line 20 is still read as line 20

  WriteFile("DOOR.SYS", DropFile("COM2:", "GR"));  // line 19 is "line19"
  // The same context is used again, so the 38 of the first read has to be overwritten by -1.
  ReadDropFile(platform, "Door.sys", context);
  EXPECT_EQ(context.minutesLeft, -1);
}

TEST(ReadDropFile, ShortFileGivesEmptyTexts) {
  TempDir dir;
  WriteFile("door.sys", "COM0:\r\nx\r\n");
  FakePlatform platform;
  DoorContext context;
  context.ansiGraphics = true;
  ReadDropFile(platform, "Door.sys", context);
  EXPECT_TRUE(context.localMode);
  EXPECT_FALSE(context.ansiGraphics);
  EXPECT_EQ(context.callerName, "");
  EXPECT_EQ(context.callerRecord, "");
}

TEST(ReadDropFile, MissingFileEndsWithItsErrorNumber) {
  TempDir dir;
  FakePlatform platform;
  DoorContext context;
  try {
    ReadDropFile(platform, "nodes/Door.sys", context);
    // Reached only if ReadDropFile returns; the expected way out is the ProgramEnded exception,
    // whose exit code equals the error number shown on the screen.
    FAIL() << "expected the program to end";
  } catch (const ProgramEnded& ended) {
    EXPECT_EQ(ended.exitCode, 2);
  }
  EXPECT_EQ(platform.screen, "File error 2 (No such file or directory): nodes/Door.sys\r\n");
}

}  // namespace
}  // namespace dialbook
