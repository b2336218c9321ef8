/*
 * Feeds each row's keys to a fresh KeyboardLine and compares the text, the echo and the kind of
 * line end, for typed and for piped input.
 */
#include "doorio/decoders/keyboard_line.h"

#include <gtest/gtest.h>

#include <string>

namespace dialbook {
namespace {

using namespace std::string_literals;

struct Row {
  const char* name;
  bool terminal;
  std::string keys;  // as the keyboard's pipeline gives them, the last one ending the line
  std::string text;
  std::string echo;
  bool endedAtCr;
};

const std::string kFull(kKeyboardLineLimit, 'x');

// Keys holding a NUL carry the s suffix, since a plain literal would stop at the first zero byte.
// "\x07" "b" is split because b would otherwise be read as another hex digit.
const Row kRows[] = {
    {"typed and echoed", true, "ab\r", "ab", "ab\r\n", true},
    {"a lone LF ends it too", true, "ab\n", "ab", "ab\r\n", false},
    {"Backspace rubs out on the screen", true, "ab\bc\r", "ac", "ab\b \bc\r\n", true},
    {"Backspace with nothing to rub out shows nothing", true, "\b\bx\r", "x", "x\r\n", true},
    {"an extended key and controls have no place", true, "a\0\x1b\x07" "b\r"s, "ab", "ab\r\n",
     true},
    {"a CP437 letter is typed as itself", true, "\x82\r", "\x82", "\x82\r\n", true},
    {"past the limit nothing is taken or shown", true, kFull + "yz\r", kFull, kFull + "\r\n",
     true},
    {"a pipe's bytes are the line as they are", false, "a\b\0\x1b" "c\r"s, "a\b\0\x1b" "c"s, "",
     true},
    {"a pipe's line keeps the limit", false, kFull + "yz\n", kFull, "", false},
};

TEST(KeyboardLine, TakesTheKeysUpToTheLineEnd) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    KeyboardLine line(row.terminal);
    std::string echo;
    // The size stands for "not ended yet"; the loop stops at the first key that ends the line, as
    // no key may follow it.
    std::size_t endedAt = row.keys.size();
    for (std::size_t i = 0; i < row.keys.size() && endedAt == row.keys.size(); ++i) {
      if (line.Push(static_cast<uint8_t>(row.keys[i]), echo)) endedAt = i;
    }
    // For "ab\r" this expects index 2.
    EXPECT_EQ(endedAt, row.keys.size() - 1);
    EXPECT_EQ(line.text(), row.text);
    EXPECT_EQ(echo, row.echo);
    EXPECT_EQ(line.endedAtCr(), row.endedAtCr);
  }
}

}  // namespace
}  // namespace dialbook
