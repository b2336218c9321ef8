/*
 * Feeds byte sequences through TelnetFilter and compares two outputs: the caller's data and the
 * replies owed to the far end. One table of cases serves twice, first fed into a single pair of
 * outputs, then cut at each inner position to show that the parse state lives in the filter and
 * not in the caller's strings. Separate tests cover subnegotiations that never end and the
 * doubling of FFh on the way out.
 */
#include "doorio/telnet.h"

#include <gtest/gtest.h>

namespace dialbook {
namespace {

using namespace std::string_literals;

const std::string kIac = "\xFF";
const std::string kWill = "\xFB";
const std::string kWont = "\xFC";
const std::string kDo = "\xFD";
const std::string kDont = "\xFE";
const std::string kSb = "\xFA";
const std::string kSe = "\xF0";
const std::string kNop = "\xF1";
// The s suffix keeps the NUL; built from a plain literal, the string would end at it and be empty.
const std::string kBinary = "\x00"s;
const std::string kEcho = "\x01";
const std::string kSga = "\x03";
const std::string kTerminalType = "\x18";
const std::string kWindowSize = "\x1F";

struct Output {
  std::string data;
  std::string replies;
};

// Feeds `input` one byte at a time; before the byte at `silenceAt` nothing
// came for a while.
Output Filter(const std::string& input, std::size_t silenceAt = std::string::npos) {
  TelnetFilter filter;
  Output out;
  for (std::size_t i = 0; i < input.size(); ++i) {
    // The default npos matches no index, so without the argument Silence is never called.
    if (i == silenceAt) filter.Silence();
    filter.Push(static_cast<uint8_t>(input[i]), out.data, out.replies);
  }
  return out;
}

struct Row {
  const char* name;
  std::string input;
  std::string data;
  std::string replies;
};

// Inputs holding a NUL need the s suffix to keep their full length. "a\xFF" "b" is written as two
// literals because a hex escape would otherwise take the b as another digit.
const Row kRows[] = {
    {"plain text", "ab\r\0c"s, "ab\r\0c"s, ""},
    {"IAC IAC is one FFh", "a" + kIac + kIac + "b", "a\xFF" "b", ""},
    {"a command between keys", "a" + kIac + kNop + "b", "ab", ""},
    {"DO ECHO confirms the board's WILL", kIac + kDo + kEcho + "x", "x", ""},
    {"DO SGA and DO BINARY too", kIac + kDo + kSga + kIac + kDo + kBinary, "", ""},
    {"WILL SGA and WILL BINARY are taken", kIac + kWill + kSga + kIac + kWill + kBinary, "", ""},
    {"DO anything else is refused", kIac + kDo + kTerminalType + "k",
     "k", kIac + kWont + kTerminalType},
    {"WILL anything else is refused", kIac + kWill + kWindowSize, "", kIac + kDont + kWindowSize},
    {"refusals are not answered", kIac + kWont + kEcho + kIac + kDont + kEcho + kIac + kDont + kTerminalType,
     "", ""},
    {"window size subnegotiation", "x" + kIac + kSb + kWindowSize + "\x00\x50\x00\x18"s + kIac + kSe + "y",
     "xy", ""},
    {"doubled FFh inside a subnegotiation", kIac + kSb + kTerminalType + kIac + kIac + kIac + kSe + "z",
     "z", ""},
    {"empty subnegotiation", kIac + kSb + kIac + kSe + "q", "q", ""},
    {"subnegotiation broken by a command", kIac + kSb + kTerminalType + kIac + kWill + kWindowSize + "k",
     "k", kIac + kDont + kWindowSize},
    {"stray SE", kIac + kSe + "a", "a", ""},
};

TEST(TelnetFilter, Table) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const Output out = Filter(row.input);
    EXPECT_EQ(out.data, row.data);
    EXPECT_EQ(out.replies, row.replies);
  }
}

TEST(TelnetFilter, SplitAtEveryByteGivesTheSame) {
  for (const Row& row : kRows) {
    // Runs from 1 to size - 1, so both parts hold at least one byte. The same filter goes on after
    // the cut, with only the output strings changed.
    for (std::size_t split = 1; split < row.input.size(); ++split) {
      SCOPED_TRACE(std::string(row.name) + " split at " + std::to_string(split));
      TelnetFilter filter;
      Output first;
      Output second;
      for (std::size_t i = 0; i < split; ++i) {
        filter.Push(static_cast<uint8_t>(row.input[i]), first.data, first.replies);
      }
      for (std::size_t i = split; i < row.input.size(); ++i) {
        filter.Push(static_cast<uint8_t>(row.input[i]), second.data, second.replies);
      }
      EXPECT_EQ(first.data + second.data, row.data);
      EXPECT_EQ(first.replies + second.replies, row.replies);
    }
  }
}

TEST(TelnetFilter, UnterminatedSubnegotiationDoesNotEatTheKeysAfterIt) {
  const std::string started = kIac + kSb + kWindowSize + "\x00\x50"s;
  // The silence falls just before the a, while the filter is still inside the subnegotiation, so
  // all three keys come through.
  EXPECT_EQ(Filter(started + "abc", started.size()).data, "abc");
  // Without a silence, a runaway one ends after a bounded length.
  const Output runaway = Filter(kIac + kSb + kTerminalType + std::string(600, 'x') + "k");
  // The option byte counts as the first of the subnegotiation, so 511 x's bring the length to 512.
  // The next x makes 513, which ends it, and is itself dropped: 512 x's are lost, 88 remain, and
  // the k follows.
  EXPECT_EQ(runaway.data, std::string(600 - 512, 'x') + "k");
  // A short one at the very end leaves nothing behind.
  TelnetFilter filter;
  std::string data;
  std::string replies;
  filter.Push(0xFF, data, replies);
  filter.Push(0xFA, data, replies);
  EXPECT_TRUE(filter.inSubnegotiation());
  // Silence drops the state straight back to plain data, so waiting() is false although no IAC SE
  // came.
  filter.Silence();
  EXPECT_FALSE(filter.waiting());
}

TEST(AppendTelnetByte, DoublesFFhOnly) {
  std::string out;
  // The s suffix makes this a std::string; looping over the bare literal would also pass its
  // closing NUL.
  for (char ch : "a\xFF" "b\xFF\xFF\r\n\x1b[2J\xC4"s) AppendTelnetByte(out, static_cast<uint8_t>(ch));
  EXPECT_EQ(out, "a\xFF\xFF" "b\xFF\xFF\xFF\xFF\r\n\x1b[2J\xC4");
}

}  // namespace
}  // namespace dialbook
