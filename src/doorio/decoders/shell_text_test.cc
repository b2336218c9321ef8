/*
 * Checks the exact bytes shown for CP437 and for UTF-8 input, with escape sequences, controls and
 * malformed bytes among the rows.
 */
#include "doorio/decoders/shell_text.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace dialbook {
namespace {

TEST(ShellText, ControlBytesBecomeGlyphsAndCp437BecomesUnicode) {
  // NUL shows as a space, so the third row ends in a blank. It is added as a char because a
  // literal without the suffix would lose it.
  const struct {
    const char* name;
    std::string cp437;
    std::string shown;
  } rows[] = {
      {"printable ASCII as it is", "Ann Smith ~!", "Ann Smith ~!"},
      {"an OSC that would set the title", "\x1b]0;owned\x07", "\xE2\x86\x90]0;owned\xE2\x80\xA2"},
      {"tab, DEL and NUL", "a\tb\x7F" "c"s + '\0', "a\xE2\x97\x8B" "b\xE2\x8C\x82" "c "},
      {"CP437 letters", "J\x81rgen \x80", "J\xC3\xBCrgen \xC3\x87"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ShellText(row.cp437), row.shown);
  }
}

TEST(ShellUtf8, CharactersStayButNoControlSequenceCanForm) {
  // One U+FFFD stands for each rejected byte: ED A0 80 fails as a whole at ED, then A0 and 80
  // begin nothing, which makes three. C2 9B gives a single one, and C2 A0 just past it stays.
  const struct {
    const char* name;
    std::string utf8;
    std::string shown;
  } rows[] = {
      {"letters of any script", "Z\xC3\xBCrich \xE4\xB8\xAD \xF0\x9F\x98\x80",
       "Z\xC3\xBCrich \xE4\xB8\xAD \xF0\x9F\x98\x80"},
      {"ESC and BEL as glyphs", "\x1b[2J\x07", "\xE2\x86\x90[2J\xE2\x80\xA2"},
      {"a C1 CSI in UTF-8", "\xC2\x9B" "31m", "\xEF\xBF\xBD" "31m"},
      {"the first character past C1", "\xC2\xA0", "\xC2\xA0"},
      {"a byte that begins nothing, a cut sequence, an overlong form",
       "\xFF" "a\xE2\x82" "b\xC0\xAF", "\xEF\xBF\xBD" "a\xEF\xBF\xBD\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"a surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ShellUtf8(row.utf8), row.shown);
  }
}

}  // namespace
}  // namespace dialbook
