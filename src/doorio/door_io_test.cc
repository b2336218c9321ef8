/*
 * Checks which bytes reach which channel, using a fake platform that records console, screen and
 * serial output separately and plays back prepared input. The tests also cover the line byte, the
 * step from COM number to driver port, the colour masks and the length limits of typed lines.
 */
#include "doorio/door_io.h"

#include <gtest/gtest.h>

#include "doorio/program_end.h"
#include "doorio/testing/fake_platform.h"

namespace dialbook {
namespace {

DoorContext Remote(int16_t port = 2) {
  DoorContext context;
  context.localMode = false;
  context.commPort = port;
  return context;
}

// Port 0 is what a local visit gets from its drop file.
DoorContext Local() {
  DoorContext context;
  context.localMode = true;
  context.commPort = 0;
  return context;
}

TEST(FossilLineByte, TableOfRates) {
  struct Row {
    long baud;
    int dataBits;
    char parity;
    int stopBits;
    uint8_t expected;
  };
  // Each rate appears with a mix of the other settings: 1200, 8, 'e', 2 gives 0x80 | 0x03 | 0x18 |
  // 0x04 = 0x9F. 14400 has no code of its own and gets the same rate bits as 100. In the last row
  // no setting is one the function knows, so the result is 0.
  const Row rows[] = {
      {9600, 8, 'N', 1, 0xE3}, {100, 5, 'n', 1, 0x00},  {150, 6, 'O', 1, 0x29},
      {300, 7, 'o', 2, 0x4E},  {600, 8, 'E', 1, 0x7B},  {1200, 8, 'e', 2, 0x9F},
      {2400, 8, 'N', 1, 0xA3}, {4800, 8, 'N', 1, 0xC3}, {14400, 8, 'N', 1, 0x03},
      {19200, 9, 'X', 3, 0x00},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.baud);
    EXPECT_EQ(FossilLineByte(row.baud, row.dataBits, row.parity, row.stopBits), row.expected);
  }
}

TEST(FossilSetLine, BaudZeroLeavesThePortAlone) {
  FakePlatform platform;
  FossilSetLine(platform, 2, 0, 8, 'N', 1);
  EXPECT_TRUE(platform.setLineCalls.empty());
  FossilSetLine(platform, 2, 9600, 8, 'N', 1);
  ASSERT_EQ(platform.setLineCalls.size(), 1u);
  // COM2 reaches the driver as port 1.
  EXPECT_EQ(platform.setLineCalls[0], (std::pair<uint16_t, uint8_t>{1, 0xE3}));
}

TEST(RequireFossil, NoDriverEndsWithCodeOneAndTheMessage) {
  FakePlatform platform;
  platform.driverLoaded = false;
  try {
    RequireFossil(platform, 2);
    FAIL() << "expected the program to end";
  } catch (const ProgramEnded& ended) {
    EXPECT_EQ(ended.exitCode, 1);
  }
  // The braces make a vector with the single element 1, so this checks the port and also that the
  // driver was asked just once.
  EXPECT_EQ(platform.initPorts, std::vector<uint16_t>{1});
  EXPECT_EQ(platform.screen, "\r\n\x04 Fossil driver is not loaded.\r\n");
  EXPECT_EQ(platform.errorReports, "\x04 Fossil driver is not loaded.\n");
  // Neither the caller nor the console gets any part of the message.
  EXPECT_EQ(platform.console + platform.serial, "");
}

TEST(DoorWrite, ChannelsByMode) {
  struct Row {
    const char* name;
    bool local;
    // Lambdas without captures convert to a plain function pointer, which lets one table hold
    // calls to three different functions.
    void (*write)(Platform&, const DoorContext&);
    std::string console, screen, serial;
  };
  const Row rows[] = {
      {"write remote", false, [](Platform& p, const DoorContext& c) { DoorWrite(p, c, "Hi"); },
       "Hi", "", "Hi"},
      {"write local", true, [](Platform& p, const DoorContext& c) { DoorWrite(p, c, "Hi"); },
       "Hi", "", ""},
      {"empty write", false, [](Platform& p, const DoorContext& c) { DoorWrite(p, c, ""); },
       "", "", ""},
      {"line remote", false, [](Platform& p, const DoorContext& c) { DoorWriteLn(p, c, "Hi"); },
       "Hi\r\n", "", "Hi\r\n"},
      {"line local", true, [](Platform& p, const DoorContext& c) { DoorWriteLn(p, c, "Hi"); },
       "Hi\r\n", "", ""},
      {"status remote", false,
       [](Platform& p, const DoorContext& c) { DoorStatusLine(p, c, "a", "b", "c"); }, "",
       "abc\r\n", "abc\r\n"},
      {"status local", true,
       [](Platform& p, const DoorContext& c) { DoorStatusLine(p, c, "a", "b", "c"); }, "",
       "abc\r\n", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new platform for each row keeps the output of earlier rows out of the comparison.
    FakePlatform platform;
    row.write(platform, row.local ? Local() : Remote());
    EXPECT_EQ(platform.console, row.console);
    EXPECT_EQ(platform.screen, row.screen);
    EXPECT_EQ(platform.serial, row.serial);
  }
}

TEST(DoorWrite, SendsToThePortOfTheDropFile) {
  FakePlatform platform;
  DoorWrite(platform, Remote(4), "x");
  // The port comes from the context: COM4 is driver port 3.
  EXPECT_EQ(platform.sendPorts, std::vector<uint16_t>{3});
}

TEST(DoorReadKey, RemoteHashIsSwallowed) {
  FakePlatform platform;
  platform.serialInput = "##a#";
  EXPECT_EQ(DoorReadKey(platform, Remote()), 'a');
  // The second read takes the last '#', drops it and asks for more. The exception from the empty
  // input shows that '#' was not returned.
  EXPECT_THROW(DoorReadKey(platform, Remote()), FakeInputExhausted);
}

TEST(DoorReadKey, LocalKeysComeAsTheyAreAndAnExtendedKeyWhole) {
  FakePlatform platform;
  // The length is given because the text holds zero bytes; without it the string would end after
  // the '#'.
  platform.keyboardKeys = std::string("#\0Qx\0Q", 6);
  EXPECT_EQ(DoorReadKey(platform, Local()), '#');
  EXPECT_EQ(DoorReadKey(platform, Local()), 0);  // Page Down, its scan code with it
  // Getting 'x' here shows that the whole read before it also used up the 'Q'.
  EXPECT_EQ(DoorReadKey(platform, Local()), 'x');
  // Read in halves, the same key takes two calls, first the 0 and then its scan code.
  EXPECT_EQ(DoorReadKey(platform, Local(), KeyRead::kHalves), 0);
  EXPECT_EQ(DoorReadKey(platform, Local(), KeyRead::kHalves), 'Q');
}

TEST(ScreenTextColour, KeepsTheBackgroundFoundOnTheScreen) {
  FakePlatform platform;
  // Background 4 and foreground 7; only the second hex digit may change when the text colour is
  // set.
  platform.attribute = 0x47;
  ScreenTextColour(platform, 14);
  EXPECT_EQ(platform.attribute, 0x4E);
  ScreenTextColour(platform, 15);
  ScreenTextBackground(platform, 1);
  // Colour 15 made it 0x4F, and background 1 then replaces the 4 and leaves the F.
  EXPECT_EQ(platform.attribute, 0x1F);
}

TEST(KeyboardReadLine, KeepsAtMost126AndThenMaxLen) {
  FakePlatform platform;
  platform.keyboardLines = {std::string(200, 'x'), "abcdef"};
  // maxLen allows 255, so the cut at 126 comes from the fixed limit; in the next call maxLen is
  // the smaller one and decides.
  EXPECT_EQ(KeyboardReadLine(platform, 255), std::string(126, 'x'));
  EXPECT_EQ(KeyboardReadLine(platform, 4), "abcd");
}

}  // namespace
}  // namespace dialbook
