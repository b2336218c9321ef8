#include "doorio/decoders/terminal_display.h"

#include <gtest/gtest.h>

namespace dialbook {
namespace {

using namespace std::string_literals;

std::string Console(TerminalDisplay& display, std::string_view bytes) {
  std::string out;
  for (char ch : bytes) display.Console(static_cast<uint8_t>(ch), out);
  return out;
}

TEST(TerminalDisplay, ConsoleShowsCp437AsUtf8AndPassesSequences) {
  const std::pair<std::string, std::string> rows[] = {
      {"\xC9\xCD\xBB Header\r\n", "╔═╗ Header\r\n"},
      {"\x1b[1;33;40mYes\x1b[0m", "\x1b[1;33;40mYes\x1b[0m"},
      {"\x1b[2J", "\x1b[2J\x1b[H"},  // the DOS driver's clear screen goes home
      {"\x1b[13;27H\x1b[K", "\x1b[13;27H\x1b[K"},
      {"\x1b[s\x1b[u", "\x1b[s\x1b[u"},
      {"\b\a\t\x04", "\b\a\t\x04"},  // control characters act
      {"\x7f\xE1\xFF", "⌂ß\u00A0"},
      {"\x1b\xC4", "\x1b─"},      // ESC before no sequence: the byte is text
      {"\x1b[1\xC4" "m", "\x1b[1─m"},  // a broken sequence: the rest is text
  };
  for (const auto& [bytes, shown] : rows) {
    SCOPED_TRACE(bytes);
    TerminalDisplay display;
    EXPECT_EQ(Console(display, bytes), shown);
  }
}

TEST(TerminalDisplay, ScreenShowsControlsAsGlyphsInItsAttribute) {
  TerminalDisplay display;
  std::string out;
  display.Screen("\x04 Fossil\x1b[2J\r\n\b\x7f\xC4", 0x0E, out);
  EXPECT_EQ(out, "\x1b[0;1;33m♦ Fossil←[2J\r\n\b⌂─");
  out.clear();
  display.Screen("more", 0x0E, out);  // the colour is on already
  display.Screen("", 0x1F, out);      // nothing to show, nothing sent
  display.Screen("x", 0x1F, out);
  EXPECT_EQ(out, "more\x1b[0;1;37;44mx");
}

TEST(TerminalDisplay, ConsoleColourComesBackAfterScreenText) {
  TerminalDisplay display;
  std::string out = Console(display, "\x1b[1;31;40mRed ");
  display.Screen("Status\r\n", 0x0E, out);
  out += Console(display, "again");
  EXPECT_EQ(out,
            "\x1b[1;31;40mRed "
            "\x1b[0;1;33mStatus\r\n"
            "\x1b[0;1;31;40m"
            "again");
  out.clear();
  display.Screen("typed", 0x0E, out);
  display.Finish(out);
  EXPECT_EQ(out, "\x1b[0;1;33mtyped\x1b[0;1;31;40m\x1b[0m");
}

TEST(TerminalDisplay, FinishLeavesTheTerminalsOwnColours) {
  TerminalDisplay plain;
  std::string out = Console(plain, "no colour\r\n");
  plain.Finish(out);
  EXPECT_EQ(out, "no colour\r\n");

  TerminalDisplay reset;
  out = Console(reset, "\x1b[33mx\x1b[0m");
  reset.Finish(out);
  EXPECT_EQ(out, "\x1b[33mx\x1b[0m");
}

TEST(ConsoleColour, ParametersAsTheDosDriverTakesThem) {
  const std::pair<std::string, std::string> rows[] = {
      {"", "\x1b[0m"},
      {"0", "\x1b[0m"},
      {"1;33;40", "\x1b[0;1;33;40m"},
      {"1;33;40;0;32", "\x1b[0;32m"},
      {"5;7;4;8", "\x1b[0;4;5;7;8m"},
      {"1;22;31;39;44;49", "\x1b[0m"},
      {"37;44;1", "\x1b[0;1;37;44m"},
      {"?25", "\x1b[0m"},  // not a colour sequence
      // Numbers past any code are none, however long (a display file's
      // garbage once overflowed the count): 4294967327 is not 31.
      {"1;4294967327;99999999999999999999;44", "\x1b[0;1;44m"},
      {"00000000000000000000031", "\x1b[0;31m"},
  };
  for (const auto& [parameters, sequence] : rows) {
    SCOPED_TRACE(parameters);
    ConsoleColour colour;
    colour.Apply(parameters);
    EXPECT_EQ(colour.Sequence(), sequence);
  }
}

TEST(AttributeSequence, PcColoursAsSgr) {
  const std::pair<uint8_t, std::string> rows[] = {
      {0x0E, "\x1b[0;1;33m"},     // yellow, the door's screen colour
      {0x1F, "\x1b[0;1;37;44m"},  // set-up mode's white on blue
      {0x07, "\x1b[0;37m"},
      {0x04, "\x1b[0;31m"},       // PC red is ANSI red
      {0x01, "\x1b[0;34m"},       // PC blue is ANSI blue
      {0x46, "\x1b[0;33;41m"},    // brown on red
      {0x8C, "\x1b[0;1;31;5m"},   // blinking light red
  };
  for (const auto& [attribute, sequence] : rows) {
    SCOPED_TRACE(static_cast<int>(attribute));
    EXPECT_EQ(AttributeSequence(attribute), sequence);
  }
}

}  // namespace
}  // namespace dialbook
