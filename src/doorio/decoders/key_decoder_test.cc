/*
 * Feeds terminal byte sequences to KeyDecoder and compares the keys that come out, written as a
 * string in which an extended key is a zero and its scan code. Decode gives each input a fresh
 * decoder, with a marker byte standing for the silence event. The table of known sequences serves
 * three tests: one for each key set, and one that cuts a sequence at each inner position. Further
 * rows cover input that is no key, is cut short, or is longer than the decoder keeps.
 */
#include "doorio/decoders/key_decoder.h"

#include <gtest/gtest.h>

namespace dialbook {
namespace {

using namespace std::string_literals;

// A silence (nothing arrived for kEscapeWaitMs) in a row's input.
constexpr char kSilence = '\x01';

// The s suffix keeps the zero byte as a string of length one; a plain literal would end at it.
std::string Extended(uint8_t scan) { return "\0"s + static_cast<char>(scan); }

// The keys as the line editor reads them: an extended key as 0 and its scan
// code, a byte as it is.
std::string Halves(const std::vector<Key>& keys) {
  std::string out;
  for (const Key& key : keys) {
    out += key.extended ? Extended(key.code) : std::string(1, static_cast<char>(key.code));
  }
  return out;
}

// Feeds `input` one byte at a time, kSilence as the silence event.
std::string Decode(KeySet keys, const std::string& input) {
  KeyDecoder decoder(keys);
  std::vector<Key> out;
  for (char ch : input) {
    // 01h is spent on the marker, so a row cannot use it as a typed byte.
    if (ch == kSilence) {
      decoder.Silence(out);
    } else {
      decoder.Push(static_cast<uint8_t>(ch), out);
    }
  }
  return Halves(out);
}

struct KeyRow {
  const char* name;
  std::string sequence;
  uint8_t scan;
};

// The PC keys as terminals send them (xterm, VT220, rxvt, the Linux console).
const KeyRow kKeyRows[] = {
    {"left", "\x1b[D", kScanLeft},          {"left SS3", "\x1bOD", kScanLeft},
    {"ctrl-left", "\x1b[1;5D", kScanLeft},  {"right", "\x1b[C", kScanRight},
    {"up", "\x1b[A", kScanUp},              {"down SS3", "\x1bOB", kScanDown},
    {"home", "\x1b[H", kScanHome},          {"home SS3", "\x1bOH", kScanHome},
    {"home vt220", "\x1b[1~", kScanHome},   {"home rxvt", "\x1b[7~", kScanHome},
    {"end", "\x1b[F", kScanEnd},            {"end vt220", "\x1b[4~", kScanEnd},
    {"end rxvt", "\x1b[8~", kScanEnd},      {"page up", "\x1b[5~", kScanPageUp},
    {"page down", "\x1b[6~", kScanPageDown}, {"insert", "\x1b[2~", kScanInsert},
    {"delete", "\x1b[3~", kScanDelete},     {"F1", "\x1bOP", kScanF1},
    {"F4", "\x1bOS", kScanF1 + 3},          {"shift-F1", "\x1b[1;2P", kScanF1},
    {"F1 old xterm", "\x1b[11~", kScanF1},  {"F5", "\x1b[15~", kScanF1 + 4},
    {"F6", "\x1b[17~", kScanF1 + 5},        {"F7", "\x1b[18~", kScanF1 + 6},
    {"F10", "\x1b[21~", kScanF10},          {"F11", "\x1b[23~", kScanF11},
    {"F12", "\x1b[24~", kScanF12},          {"F1 linux", "\x1b[[A", kScanF1},
    {"F5 linux", "\x1b[[E", kScanF1 + 4},
    {"shift-delete rxvt", "\x1b[3$", kScanDelete}, {"ctrl-page-up rxvt", "\x1b[5^", kScanPageUp},
    {"ctrl-shift-F1 rxvt", "\x1b[11@", kScanF1},
};

TEST(KeyDecoder, PcKeyboardGivesEveryKeyAsItsScanCode) {
  for (const KeyRow& row : kKeyRows) {
    SCOPED_TRACE(row.name);
    // The letters on both sides show that the decoder leaves its plain state only for the
    // sequence, and that no byte of the sequence leaks out as a key.
    EXPECT_EQ(Decode(KeySet::kPcKeyboard, "a" + row.sequence + "b"),
              "a" + Extended(row.scan) + "b");
  }
}

TEST(KeyDecoder, CallerLineGivesOnlyTheEditingKeys) {
  for (const KeyRow& row : kKeyRows) {
    SCOPED_TRACE(row.name);
    // These are the two scan codes that Delivered() lets through for kEditingKeys. The other
    // sequences must still be read to their end, or their bytes would show up between a and b.
    const bool editing = row.scan == kScanLeft || row.scan == kScanDelete;
    EXPECT_EQ(Decode(KeySet::kEditingKeys, "a" + row.sequence + "b"),
              editing ? "a" + Extended(row.scan) + "b" : "ab");
  }
}

TEST(KeyDecoder, EverySequenceSplitAtEveryByteWaitsForItsRestHoweverLong) {
  // Past the ESC, a pause (a slow link, a relay) cuts nothing: the short wait
  // is for a lone ESC only.
  for (const KeyRow& row : kKeyRows) {
    // ESC [ 3 ~ is cut after one, two and three bytes, so the pause falls in the escape state, at
    // the bare introducer and inside the parameters.
    for (std::size_t split = 1; split < row.sequence.size(); ++split) {
      SCOPED_TRACE(std::string(row.name) + " split at " + std::to_string(split));
      KeyDecoder decoder(KeySet::kPcKeyboard);
      std::vector<Key> out;
      for (std::size_t i = 0; i < split; ++i) decoder.Push(static_cast<uint8_t>(row.sequence[i]), out);
      EXPECT_EQ(Halves(out), "");
      EXPECT_EQ(decoder.waiting(), split == 1);  // only an ESC alone is timed
      // At split 1 a silence would turn the ESC into the Esc key and the rest into plain bytes, so
      // it is sent only once the sequence has begun.
      if (split > 1) decoder.Silence(out);
      for (std::size_t i = split; i < row.sequence.size(); ++i) {
        decoder.Push(static_cast<uint8_t>(row.sequence[i]), out);
      }
      // ASSERT ends the test here on a wrong count, before out[0] is read from what may be an
      // empty vector.
      ASSERT_EQ(out.size(), 1u);
      EXPECT_TRUE(out[0].extended);
      EXPECT_EQ(out[0].code, row.scan);
      EXPECT_FALSE(decoder.waiting());
    }
  }
}

// A typed 0 and K are the same two bytes as cursor-left read in halves, since 4Bh is K. Only the
// extended flag tells them apart, so this test looks at the Key values and not at Halves().
TEST(KeyDecoder, ARawZeroIsAKeyOfItsOwn) {
  KeyDecoder decoder(KeySet::kEditingKeys);
  std::vector<Key> out;
  for (char ch : "\0K\x1b[D"s) decoder.Push(static_cast<uint8_t>(ch), out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_FALSE(out[0].extended);
  EXPECT_EQ(out[0].code, 0);
  EXPECT_FALSE(out[1].extended);
  EXPECT_TRUE(out[2].extended);
}

TEST(KeyDecoder, WhatIsNoKeyArrivesAsItCame) {
  // A string and not the char, because adding a char to a literal moves the pointer instead of
  // appending.
  const std::string silence(1, kSilence);
  struct Row {
    const char* name;
    std::string input;
    std::string keys;
  };
  // Literals are split where a hex escape is followed by a letter such as a or c, which would
  // otherwise count as another hex digit. The 18-byte row fills the 16 kept bytes, yet its final D
  // is handed to Finish on its own and still gives cursor-left. With 300 digits the number stops
  // at 10000, which matches no key; with 3 and forty semicolons it ends at the first semicolon and
  // stays 3. The mouse rows lose exactly three bytes after the M, even when one is an ESC.
  const Row rows[] = {
      {"plain bytes", "ab\r\b\x7f\0"s, "ab\r\b\x7f\0"s},
      {"lone ESC, then silence", "\x1b" + silence, "\x1b"},
      {"ESC then a letter", "\x1bx", "\x1bx"},
      {"ESC ESC then a key", "\x1b\x1b[D", "\x1b" + Extended(kScanLeft)},
      {"ESC then silence, then [D", "\x1b" + silence + "[D", "\x1b[D"},
      {"ESC [ then silence, then D", "\x1b[" + silence + "D", Extended(kScanLeft)},
      {"ESC [ 1 ; then silence, then 5D", "\x1b[1;" + silence + "5Dx", Extended(kScanLeft) + "x"},
      {"ESC O then silence, then D", "\x1bO" + silence + "D", Extended(kScanLeft)},
      {"sequence cut by Enter: Enter alone", "\x1b[1\r", "\r"},
      {"sequence cut by ESC: the next key", "\x1b[1\x1b[C", Extended(kScanRight)},
      {"sequence cut by a high byte", "\x1bO\x82" "a", "\x82" "a"},
      {"unknown tilde number", "\x1b[200~x", "x"},
      {"a number past every key", "\x1b[99999999999~x", "x"},
      {"unknown final", "\x1b[Zx", "x"},
      {"unknown linux final", "\x1b[[Kx", "x"},
      {"intermediate bytes before the final", "\x1b[1 qx", "x"},
      {"rxvt shifted key, then a key", "\x1b[2$x", Extended(kScanInsert) + "x"},
      {"a request with an intermediate '$'", "\x1b[?1;2$yx", "x"},
      {"18 bytes, told by its final", "\x1b[1;1;1;1;1;1;1;1DC", Extended(kScanLeft) + "C"},
      {"any length, read to its end", "\x1b[" + std::string(300, '1') + "~x", "x"},
      {"long parameters, then a key number", "\x1b[3" + std::string(40, ';') + "~x",
       Extended(kScanDelete) + "x"},
      {"X10 mouse report", "a\x1b[M !!b", "ab"},
      {"X10 mouse report of any bytes", "\x1b[M\x7f\xff\x1b" "c", "c"},
      {"SGR mouse report", "\x1b[<0;12;5Mx\x1b[<0;12;5mx", "xx"},
      {"silence with nothing open", silence + "a", "a"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The PC key set delivers each key it recognises, so a sequence missing from the result was
    // not recognised, rather than filtered out.
    EXPECT_EQ(Decode(KeySet::kPcKeyboard, row.input), row.keys);
  }
}

}  // namespace
}  // namespace dialbook
