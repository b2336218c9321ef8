/*
 * Feeds byte sequences to KeyDecoder and compares what comes out with the expected keys. One table
 * of terminal sequences drives three tests: the full PC key set, the caller's reduced set, and
 * sequences cut in two at each possible place. A last table holds input that yields no key, where
 * the bytes either come out as typed or are swallowed. Time plays no part, since a silence is an
 * explicit call.
 */
#include "doorio/key_decoder.h"

#include <gtest/gtest.h>

namespace dialbook {
namespace {

using namespace std::string_literals;

// A silence (nothing arrived for kEscapeWaitMs) in a row's input.
constexpr char kSilence = '\x01';

// Feeds `input` one byte at a time, kSilence as the silence event.
std::string Decode(KeySet keys, const std::string& input) {
  // A new decoder for each call keeps one row's open sequence out of the next. No silence is added
  // at the end, so bytes still held then do not show in the result.
  KeyDecoder decoder(keys);
  std::string out;
  for (char ch : input) {
    if (ch == kSilence) {
      decoder.Silence(out);
    } else {
      decoder.Push(static_cast<uint8_t>(ch), out);
    }
  }
  return out;
}

// The s suffix keeps the zero byte; a plain "\0" would convert to an empty string and lose the
// prefix.
std::string Extended(uint8_t scan) { return "\0"s + static_cast<char>(scan); }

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
};

TEST(KeyDecoder, PcKeyboardGivesEveryKeyAsItsScanCode) {
  for (const KeyRow& row : kKeyRows) {
    SCOPED_TRACE(row.name);
    // The letters on both sides show that the sequence takes no neighbour with it and that the
    // decoder is back to plain bytes afterwards. For ctrl-left the parameters "1;5" are held but
    // not used, and the final D alone picks kScanLeft.
    EXPECT_EQ(Decode(KeySet::kPcKeyboard, "a" + row.sequence + "b"),
              "a" + Extended(row.scan) + "b");
  }
}

TEST(KeyDecoder, CallerLineGivesOnlyTheEditingKeys) {
  for (const KeyRow& row : kKeyRows) {
    SCOPED_TRACE(row.name);
    const bool editing = row.scan == kScanLeft || row.scan == kScanDelete;
    // Other known keys are consumed whole: "a", cursor-up, "b" gives "ab", with no stray "[A" in
    // the caller's field.
    EXPECT_EQ(Decode(KeySet::kEditingKeys, "a" + row.sequence + "b"),
              editing ? "a" + Extended(row.scan) + "b" : "ab");
  }
}

TEST(KeyDecoder, EverySequenceSplitAtEveryByteWaitsForItsRest) {
  for (const KeyRow& row : kKeyRows) {
    // Starts at 1 because with no byte fed nothing is open and waiting() would be false. The five
    // bytes of F5, ESC [ 1 5 ~, are split after 1, 2, 3 and 4.
    for (std::size_t split = 1; split < row.sequence.size(); ++split) {
      SCOPED_TRACE(std::string(row.name) + " split at " + std::to_string(split));
      KeyDecoder decoder(KeySet::kPcKeyboard);
      std::string out;
      for (std::size_t i = 0; i < split; ++i) decoder.Push(static_cast<uint8_t>(row.sequence[i]), out);
      EXPECT_EQ(out, "");
      EXPECT_TRUE(decoder.waiting());  // the reader waits a short while only
      for (std::size_t i = split; i < row.sequence.size(); ++i) {
        decoder.Push(static_cast<uint8_t>(row.sequence[i]), out);
      }
      EXPECT_EQ(out, Extended(row.scan));
      EXPECT_FALSE(decoder.waiting());
    }
  }
}

TEST(KeyDecoder, WhatIsNoKeyArrivesAsItCame) {
  // A string and not the bare char, because adding a char to a literal would move the pointer
  // instead of joining text.
  const std::string silence(1, kSilence);
  struct Row {
    const char* name;
    std::string input;
    std::string keys;
  };
  // A broken or timed-out sequence comes out as typed, but a complete one with no table entry
  // yields nothing: 200 matches no number, and 99999999999 stops counting at 10000. In the
  // overlong row the 17th held byte passes the limit of 16, so those 17 go out together and the
  // rest follow as plain bytes. The byte that breaks a sequence is handled afresh, which is how a
  // second ESC can still open a cursor key.
  const Row rows[] = {
      {"plain bytes", "ab\r\b\x7f\0"s, "ab\r\b\x7f\0"s},
      {"lone ESC, then silence", "\x1b" + silence, "\x1b"},
      {"ESC then a letter", "\x1bx", "\x1bx"},
      {"ESC ESC then a key", "\x1b\x1b[D", "\x1b" + Extended(kScanLeft)},
      {"ESC [ then silence", "\x1b[" + silence + "D", "\x1b[D"},
      {"ESC O then silence", "\x1bO" + silence, "\x1bO"},
      {"ESC then silence, then [D", "\x1b" + silence + "[D", "\x1b[D"},
      {"sequence cut by Enter", "\x1b[1\r", "\x1b[1\r"},
      {"sequence cut by ESC", "\x1b[1\x1b[C", "\x1b[1" + Extended(kScanRight)},
      {"unknown tilde number", "\x1b[200~x", "x"},
      {"a number past every key", "\x1b[99999999999~x", "x"},
      {"unknown final", "\x1b[Zx", "x"},
      {"unknown linux final", "\x1b[[Kx", "x"},
      {"too long to be a key", "\x1b[" + std::string(20, '1') + "~", "\x1b[" + std::string(20, '1') + "~"},
      {"silence with nothing open", silence + "a", "a"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Decode(KeySet::kPcKeyboard, row.input), row.keys);
  }
}

}  // namespace
}  // namespace dialbook
