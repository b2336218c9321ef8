/*
 * Checks number parsing and line input with tables of rows. The input rows put keys into a fake
 * platform, on the keyboard or the serial line, run DoorInputLine once, and then compare the
 * returned text, the echo and the keys left unread.
 */
#include "doorio/line_editor.h"

#include <gtest/gtest.h>

#include "doorio/testing/fake_platform.h"

namespace dialbook {
namespace {

using namespace std::string_literals;

TEST(ParseNumber, Table) {
  struct Row {
    std::string text;
    int16_t value;
    bool ok;
  };
  // The range check is on 32 bits, but the result is the low 16 as a signed value: 65537 is
  // 0x10001 and gives 1, 40000 gives 40000 - 65536 = -25536, and -2147483648 is accepted yet gives
  // 0.
  const Row rows[] = {
      {"7", 7, true},
      {"   12", 12, true},
      {"+5", 5, true},
      {"-1", -1, true},
      {"0", 0, true},
      {"00042", 42, true},
      {"$1f", 31, true},
      {"$FFFF", -1, true},
      {"-$10", -16, true},
      {"$FFFFFFFF", -1, true},
      {"$100000000", 0, false},
      {"65537", 1, true},
      {"40000", -25536, true},
      {"2147483647", -1, true},
      {"2147483648", 0, false},
      {"-2147483648", 0, true},
      {"-2147483649", 0, false},
      {"", 0, false},
      {"   ", 0, false},
      {"-", 0, false},
      {"+$", 0, false},
      {"$", 0, false},
      {"12 ", 0, false},
      {"12x", 0, false},
      {"\t3", 0, false},
      {"1-", 0, false},
      {"$G", 0, false},
      {"x", 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("\"" + row.text + "\"");
    const ParsedNumber parsed = ParseNumber(row.text);
    // Checked for refused text too: the value then stays at its default of 0.
    EXPECT_EQ(parsed.value, row.value);
    EXPECT_EQ(parsed.ok, row.ok);
  }
}

struct EditRow {
  const char* name;
  bool local;
  int maxLen;
  std::string keys;
  std::string result;
  std::string echo;
  std::string left;  // keys not read
};

TEST(DoorInputLine, Table) {
  // K and S after a prefix are 0x4B and 0x53, the scan codes of cursor-left and Delete. A prefix
  // followed by Enter still ends the line, because the loop tests the second half. The editor
  // itself takes "#", as the local row shows, so the remote filtering happens below it, even
  // between a prefix and its scan code.
  const EditRow rows[] = {
      {"enter on empty field", false, 5, "\r", "", "", ""},
      {"typed then enter", false, 5, "ab c\r", "ab c", "ab c", ""},
      {"full field returns at once", false, 3, "123\r", "123", "123", "\r"},
      {"backspace rubs out", false, 5, "ab\bc\r", "ac", "ab\b.\bc", ""},
      {"backspace at start does nothing", false, 5, "\b\bx\r", "x", "x", ""},
      {"cursor left and delete rub out", false, 5, "ab\0Kc\xE0Sd\r"s, "ad",
       "ab\b.\bc\b.\bd", ""},
      {"other extended keys ignored", false, 5, "a\0M\0G\0;b\r"s, "ab", "ab", ""},
      {"refused bytes", false, 5, "\x01\x82\xB3\x7F~!\r", "~!", "~!", ""},
      {"hash filtered remotely, also after prefix", false, 5, "#a\0#K#b\r"s, "b",
       "a\b.\bb", ""},
      {"local hash is a character", true, 5, "#\r", "#", "#", ""},
      {"prefix then enter ends the line", false, 5, "a\0\r"s, "a", "a", ""},
      {"rub-out then full", false, 2, "a\bbc", "bc", "a\b.\bbc", ""},
  };
  for (const EditRow& row : rows) {
    SCOPED_TRACE(row.name);
    FakePlatform platform;
    DoorContext context;
    context.localMode = row.local;
    context.commPort = row.local ? 0 : 2;
    (row.local ? platform.keyboardKeys : platform.serialInput) = row.keys;
    EXPECT_EQ(DoorInputLine(platform, context, row.maxLen), row.result);
    EXPECT_EQ(row.local ? platform.screen : platform.serial, row.echo);
    // Echo goes to one side only, so the other must stay empty.
    EXPECT_EQ(row.local ? platform.serial : platform.screen, "");
    EXPECT_EQ(platform.console, "");
    // A full field returns without reading on, so the Enter typed after "123" is still there for
    // the next read.
    EXPECT_EQ(row.local ? platform.keyboardKeys : platform.serialInput, row.left);
  }
}

}  // namespace
}  // namespace dialbook
