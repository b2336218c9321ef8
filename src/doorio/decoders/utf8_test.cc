/*
 * Tests the encoder, the push-fed decoder, the validity check and the terminal form with tables of
 * literal bytes. The same kinds of broken input recur, because each function treats them
 * differently: the decoder skips them, ValidUtf8 refuses the text and ShownOnTerminal spells them
 * out in hex.
 */
#include "doorio/decoders/utf8.h"

#include <gtest/gtest.h>

#include <vector>

namespace dialbook {
namespace {

// Feeds `bytes` one at a time and collects the characters; before the byte
// at `silenceAt`, nothing came for a while.
std::vector<char32_t> Decode(const std::string& bytes, std::size_t silenceAt = std::string::npos) {
  Utf8Decoder decoder;
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The silence falls before this byte is pushed; the default npos matches no index, so it never
    // happens.
    if (i == silenceAt) decoder.Silence();
    const Utf8Decoder::Result result = decoder.Push(static_cast<uint8_t>(bytes[i]));
    // A sequence still unfinished when the bytes run out adds nothing.
    if (result.complete) out.push_back(result.character);
  }
  return out;
}

TEST(AppendUtf8, EachLength) {
  // U+07FF and U+FFFF are the last characters of two and three bytes, so they pin the encoder's
  // limits. The NUL row builds its string by count, as a literal would come out empty.
  const std::pair<char32_t, std::string> rows[] = {
      {U'A', "A"}, {U'\0', std::string(1, '\0')}, {U'é', "\xC3\xA9"}, {U'─', "\xE2\x94\x80"},
      {U'\U0001F600', "\xF0\x9F\x98\x80"}, {U'\u07FF', "\xDF\xBF"}, {U'\uFFFF', "\xEF\xBF\xBF"},
  };
  for (const auto& [character, bytes] : rows) {
    SCOPED_TRACE(bytes);
    std::string out;
    AppendUtf8(out, character);
    EXPECT_EQ(out, bytes);
  }
}

TEST(Utf8Decoder, WellFormedAndBrokenSequences) {
  struct Row {
    const char* name;
    std::string bytes;
    std::vector<char32_t> characters;
  };
  // Each broken row ends in a good character, to show that decoding recovers. In E0 80 80 61 the
  // first 80 is below the A0 that E0 requires, so the sequence is dropped, both 80s begin nothing,
  // and only a comes out.
  const Row rows[] = {
      {"ascii", "a\r", {U'a', U'\r'}},
      {"two bytes", "\xC3\xA9", {U'é'}},
      {"three bytes", "\xE2\x94\x80" "x", {U'─', U'x'}},
      {"four bytes", "\xF0\x9F\x98\x80", {U'\U0001F600'}},
      {"lone continuation", "\x80" "a", {U'a'}},
      {"overlong two", "\xC0\x80" "a", {U'a'}},
      {"overlong three", "\xE0\x80\x80" "a", {U'a'}},
      {"surrogate", "\xED\xA0\x80" "a", {U'a'}},
      {"above the range", "\xF4\x90\x80\x80" "a", {U'a'}},
      {"cut short by ascii", "\xE2\x94" "a", {U'a'}},
      {"cut short by a lead", "\xE2\xC3\xA9", {U'é'}},
      {"FFh", "\xFF" "a", {U'a'}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Decode(row.bytes), row.characters);
  }
}

TEST(Utf8Decoder, SilenceDropsAHalfSentCharacter) {
  // E2 94 | 80: the 80 after the silence starts nothing.
  EXPECT_EQ(Decode("\xE2\x94\x80" "b", 2), std::vector<char32_t>{U'b'});
  Utf8Decoder decoder;
  decoder.Push(0xC3);
  EXPECT_TRUE(decoder.waiting());
  decoder.Silence();
  EXPECT_FALSE(decoder.waiting());
}

TEST(ValidUtf8, Table) {
  // E2 C3 A9 is false here although the decoder gets U+00E9 out of it: skipped bytes still make
  // the text invalid.
  const std::pair<std::string, bool> rows[] = {
      {"", true},           {"plain", true},        {"\xC3\xA9", true},     {"\xE2\x94\x80", true},
      {"\xC3", false},      {"\xC3" "a", false},    {"\x80", false},        {"\xC0\xAF", false},
      {"\xED\xA0\x80", false}, {"\xF4\x90\x80\x80", false}, {"\xE2\xC3\xA9", false},
  };
  for (const auto& [text, valid] : rows) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ValidUtf8(text), valid);
  }
}

TEST(ShownOnTerminal, ControlsAndBrokenBytesAsHex) {
  // The doubled backslashes expect a literal \x in the output, four characters for each escaped
  // byte. C2 9B and C2 A0 sit on either side of the line between C1 controls and shown characters.
  const std::pair<std::string, std::string> rows[] = {
      {"plain /opt/bbs", "plain /opt/bbs"},
      {"caf\xC3\xA9 \xE2\x94\x80 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x94\x80 \xF0\x9F\x98\x80"},
      {"a\nb\r\x1b[2J\x7F\t", "a\\x0Ab\\x0D\\x1B[2J\\x7F\\x09"},
      {"\xC2\x9B" "31m \xC2\xA0", "\\xC2\\x9B" "31m \xC2\xA0"},  // C1's CSI; a no-break space
      {"\xE2\x94" "A \xC0\xAF \xED\xA0\x80 \xFF", "\\xE2\\x94" "A \\xC0\\xAF \\xED\\xA0\\x80 \\xFF"},
      {"cut \xF0\x9F\x98", "cut \\xF0\\x9F\\x98"},
  };
  for (const auto& [text, shown] : rows) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ShownOnTerminal(text), shown);
  }
}

}  // namespace
}  // namespace dialbook
