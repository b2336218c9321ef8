/*
 * Drives TelnetFilter through whole byte strings and checks two outputs apart: the data a caller
 * typed and the replies owed to the far end. One table of conversations serves two tests, first
 * fed to a fresh filter in one go and then with the output buffers changed at the inner byte
 * boundaries. Further tests put the door's own offer ahead of the input, run long and unfinished
 * subnegotiations, and check the doubling of FFh on the way out. State lives in the filter alone,
 * so a fresh one stands for a new connection.
 */
#include "doorio/decoders/telnet.h"

#include <gtest/gtest.h>

namespace dialbook {
namespace {

using namespace std::string_literals;

// These strings have to stay above kRows: they are built at run time, in order of definition
// within the file, and kRows joins them while it is being built itself.
const std::string kIac = "\xFF";
const std::string kWill = "\xFB";
const std::string kWont = "\xFC";
const std::string kDo = "\xFD";
const std::string kDont = "\xFE";
const std::string kSb = "\xFA";
const std::string kSe = "\xF0";
const std::string kNop = "\xF1";
// The s suffix keeps the NUL. Without it the text would end at its first byte and the option would
// vanish from the rows.
const std::string kBinary = "\x00"s;
const std::string kEcho = "\x01";
const std::string kSga = "\x03";
const std::string kTerminalType = "\x18";
const std::string kWindowSize = "\x1F";

struct Output {
  std::string data;
  std::string replies;
};

// Feeds `input` one byte at a time, after the door's own offer when it is
// first on the connection.
Output Filter(const std::string& input, bool offered = false) {
  // The offer has to come before the first Push: it moves ECHO and SGA from kUnknown to kWantYes,
  // and that decides whether a later DO is a request or a confirmation. Its bytes are returned on
  // their own and never show up in `replies`.
  TelnetFilter filter;
  if (offered) {
    EXPECT_EQ(filter.OfferCharacterMode(), "\xFF\xFB\x01\xFF\xFB\x03");
  }
  Output out;
  for (std::size_t i = 0; i < input.size(); ++i) {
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

// Rows assume no offer was made, so ECHO, SGA and BINARY start as kUnknown on the door's side and
// other options as kNo. That is why a first DONT ECHO earns a WONT while DONT for the terminal
// type earns nothing. In the broken subnegotiation, IAC WILL inside the data is not IAC SE, so
// WILL is read again as a command and 1Fh gets its DONT. Literals such as "\xFF" "b" are split
// because b would otherwise be read as a further hex digit.
const Row kRows[] = {
    {"plain text", "ab\r\0c"s, "ab\r\0c"s, ""},
    {"IAC IAC is one FFh", "a" + kIac + kIac + "b", "a\xFF" "b", ""},
    {"a command between keys", "a" + kIac + kNop + "b", "ab", ""},
    {"DO ECHO is agreed", kIac + kDo + kEcho + "x", "x", kIac + kWill + kEcho},
    {"DO SGA and DO BINARY too", kIac + kDo + kSga + kIac + kDo + kBinary, "",
     kIac + kWill + kSga + kIac + kWill + kBinary},
    {"WILL SGA and WILL BINARY are taken", kIac + kWill + kSga + kIac + kWill + kBinary, "",
     kIac + kDo + kSga + kIac + kDo + kBinary},
    {"DONT ECHO is agreed", kIac + kDont + kEcho, "", kIac + kWont + kEcho},
    {"a request already agreed gets no second answer",
     kIac + kDo + kEcho + kIac + kDo + kEcho + kIac + kWill + kSga + kIac + kWill + kSga + kIac +
         kDont + kEcho + kIac + kDont + kEcho,
     "", kIac + kWill + kEcho + kIac + kDo + kSga + kIac + kWont + kEcho},
    {"echo off and on again", kIac + kDo + kEcho + kIac + kDont + kEcho + kIac + kDo + kEcho, "",
     kIac + kWill + kEcho + kIac + kWont + kEcho + kIac + kWill + kEcho},
    {"WONT SGA after WILL SGA", kIac + kWill + kSga + kIac + kWont + kSga, "",
     kIac + kDo + kSga + kIac + kDont + kSga},
    {"DO anything else is refused", kIac + kDo + kTerminalType + "k",
     "k", kIac + kWont + kTerminalType},
    {"WILL anything else is refused", kIac + kWill + kWindowSize, "", kIac + kDont + kWindowSize},
    {"refusals of what is off are not answered",
     kIac + kWont + kEcho + kIac + kDont + kTerminalType + kIac + kWont + kWindowSize, "", ""},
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

// Both parts hold at least one byte, and the same filter reads them. For IAC DO ECHO x the splits
// are 1, 2 and 3: after 2 the filter must still remember the verb, and after 3 the reply is
// already in `first` while x lands in `second`. Joining the two outputs makes the place of the
// split irrelevant.
TEST(TelnetFilter, SplitAtEveryByteGivesTheSame) {
  for (const Row& row : kRows) {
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

TEST(TelnetFilter, TheDoorsOwnOfferIsAcknowledgedWithoutAnAnswer) {
  struct OfferRow {
    const char* name;
    std::string input;
    std::string replies;
  };
  // After the offer, DO moves an option from kWantYes to kYes and DONT moves it to kNo, both in
  // silence. Once settled, a change is a request again: DONT ECHO then DO ECHO gives one WILL
  // ECHO. BINARY was not part of the offer, so DO BINARY is answered as usual.
  const OfferRow rows[] = {
      {"DO ECHO and DO SGA confirm it", kIac + kDo + kEcho + kIac + kDo + kSga + "a", ""},
      {"confirmed twice, still no answer", kIac + kDo + kEcho + kIac + kDo + kEcho, ""},
      {"DONT ECHO refuses it: no answer", kIac + kDont + kEcho, ""},
      {"refused, then asked for", kIac + kDont + kEcho + kIac + kDo + kEcho, kIac + kWill + kEcho},
      {"confirmed, then turned off", kIac + kDo + kSga + kIac + kDont + kSga, kIac + kWont + kSga},
      {"the client's own offers are still answered", kIac + kWill + kSga + kIac + kDo + kBinary,
       kIac + kDo + kSga + kIac + kWill + kBinary},
  };
  for (const OfferRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Filter(row.input, true).replies, row.replies);
  }
}

TEST(TelnetFilter, ASubnegotiationOfAnyLengthIsConsumedWhole) {
  // The filter neither counts nor stores the payload, so the result must not depend on its length;
  // 0 covers IAC SE straight after the option byte, and 70000 is more than 16 bits can count.
  for (std::size_t length : {0u, 511u, 512u, 513u, 600u, 70000u}) {
    SCOPED_TRACE(length);
    const Output out = Filter("a" + kIac + kSb + kTerminalType + std::string(length, 'x') + kIac + kSe + "k");
    EXPECT_EQ(out.data, "ak");
    EXPECT_EQ(out.replies, "");
  }
  // One that has not ended yet holds what follows: it is not cut by a pause.
  TelnetFilter filter;
  std::string data;
  std::string replies;
  // The suffix matters here too: the text starts with a NUL, and without it nothing after the
  // option byte would be fed.
  for (char ch : kIac + kSb + kTerminalType + "\x00XTERM-ANSI"s) {
    filter.Push(static_cast<uint8_t>(ch), data, replies);
  }
  EXPECT_TRUE(filter.waiting());
  EXPECT_EQ(data, "");
}

TEST(AppendTelnetByte, DoublesFFhOnly) {
  std::string out;
  // Each FFh is doubled without regard to its neighbours, so the pair after b becomes four. CR,
  // LF, ESC and C4h go through as they are.
  for (char ch : "a\xFF" "b\xFF\xFF\r\n\x1b[2J\xC4"s) AppendTelnetByte(out, static_cast<uint8_t>(ch));
  EXPECT_EQ(out, "a\xFF\xFF" "b\xFF\xFF\xFF\xFF\r\n\x1b[2J\xC4");
}

}  // namespace
}  // namespace dialbook
