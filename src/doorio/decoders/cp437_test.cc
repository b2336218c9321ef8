/*
 * Checks the CP437 table in both directions: chosen glyphs against literals, the UTF-8 form of
 * each entry, repeated glyphs, and the way back from a character to its byte. The byte loops count
 * in int, since a uint8_t would wrap from 255 to 0 and never reach the limit.
 */
#include "doorio/decoders/cp437.h"

#include <gtest/gtest.h>

#include <set>

#include "doorio/decoders/utf8.h"

namespace dialbook {
namespace {

std::string Glyph(uint8_t byte) {
  std::string out;
  AppendCp437Glyph(out, byte);
  return out;
}

TEST(Cp437, LandmarkRows) {
  const std::pair<uint8_t, std::string> rows[] = {
      {0x00, " "},  {0x01, "☺"}, {0x04, "♦"}, {0x1B, "←"}, {0x1F, "▼"}, {0x20, " "},
      {0x41, "A"},  {0x7E, "~"}, {0x7F, "⌂"}, {0x80, "Ç"}, {0x82, "é"}, {0x9E, "₧"},
      {0xB0, "░"},  {0xB3, "│"}, {0xBB, "╗"}, {0xBC, "╝"}, {0xC4, "─"}, {0xC9, "╔"},
      {0xCD, "═"},  {0xDB, "█"}, {0xDF, "▀"}, {0xE1, "ß"}, {0xE3, "π"}, {0xE6, "µ"},
      {0xF8, "°"},  {0xFE, "■"}, {0xFF, "\u00A0"},
  };
  for (const auto& [byte, glyph] : rows) {
    SCOPED_TRACE(static_cast<int>(byte));
    EXPECT_EQ(Glyph(byte), glyph);
  }
}

TEST(Cp437, EveryEntryIsValidUtf8AndAsciiIsItself) {
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const std::string glyph = Glyph(static_cast<uint8_t>(byte));
    EXPECT_TRUE(ValidUtf8(glyph));
    if (byte >= 0x20 && byte < 0x7F) {
      EXPECT_EQ(glyph, std::string(1, static_cast<char>(byte)));
    }
  }
}

TEST(Cp437, GlyphsAreDistinctApartFromTheBlankCell) {
  std::set<char32_t> seen;
  for (int byte = 1; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    // insert() reports false for a glyph already seen, so a repeated table entry fails here. The
    // loop starts at 1 because 00h and 20h share the space.
    EXPECT_TRUE(seen.insert(kCp437[byte]).second);
  }
  EXPECT_EQ(kCp437[0x00], kCp437[0x20]);
}

TEST(Cp437UpperByte, ComesBackOnlyFromTheUpperHalf) {
  for (int byte = 0x80; byte < 0x100; ++byte) {
    SCOPED_TRACE(byte);
    EXPECT_EQ(Cp437UpperByte(kCp437[byte]), byte);
  }
  // ☺, ← and ⌂ are in the table at 01h, 1Bh and 7Fh, below where the search starts.
  const std::pair<char32_t, int> rows[] = {
      {U'A', -1}, {U'\x7F', -1}, {U'☺', -1}, {U'←', -1}, {U'⌂', -1}, {U'€', -1}, {U'é', 0x82},
  };
  for (const auto& [character, byte] : rows) {
    SCOPED_TRACE(static_cast<uint32_t>(character));
    EXPECT_EQ(Cp437UpperByte(character), byte);
  }
}

}  // namespace
}  // namespace dialbook
