/*
 * Runs byte streams through whole pipelines, as built for a caller, for a terminal keyboard and
 * for a pipe, and compares the keys and telnet answers that come out. Feed drains both after each
 * input byte, as a reader would, and keeps adding to one Result, so a stream can be fed in pieces.
 * The caller rows are run whole and then cut in two at each inner position. The small helpers for
 * DEL and for Enter folding have tables of their own at the end.
 */
#include "doorio/decoders/key_pipeline.h"

#include <gtest/gtest.h>

namespace dialbook {
namespace {

using namespace std::string_literals;

constexpr char kSilence = '\x01';  // nothing arrived for kEscapeWaitMs

struct Result {
  std::string keys;
  std::string replies;
};

// Feeds `input` one byte at a time, taking keys and replies as they come out.
void Feed(KeyPipeline& pipeline, std::string_view input, Result& result) {
  for (char ch : input) {
    if (ch == kSilence) {
      pipeline.Silence();
    } else {
      pipeline.Push(static_cast<uint8_t>(ch));
    }
    while (pipeline.hasKey()) result.keys.push_back(static_cast<char>(pipeline.TakeKey(KeyRead::kHalves)));
    // TakeReplies empties the store, so appending gathers each answer once; a repeated DO SGA
    // therefore has to show a single answer in the total.
    result.replies += pipeline.TakeReplies();
  }
}

// The pipeline comes by value, newly built by the calling test, so no state carries over from one
// row to the next.
Result Keys(KeyPipeline pipeline, std::string_view input) {
  Result result;
  Feed(pipeline, input, result);
  return result;
}

struct Row {
  const char* name;
  bool telnet;
  bool utf8;
  std::string input;
  std::string keys;
  std::string replies;
};

// Defined ahead of the rows that copy it: objects in one source file are initialised in order of
// definition. The s suffix keeps the leading zero, where a plain literal would give an empty
// string.
const std::string kLeft = "\0\x4B"s;
const std::string kDelete = "\0\x53"s;

// A caller who types like a modern terminal gets the keys of one who typed
// plain CR, BS and the PC's extended keys.
const Row kCallerRows[] = {
    {"CR LF is one Enter", false, false, "ab\r\n", "ab\r", ""},
    {"CR NUL is one Enter", false, false, "ab\r\0"s, "ab\r", ""},
    {"DEL is BS", false, false, "ab\x7f\r", "ab\b\r", ""},
    {"cursor-left and Delete", false, false, "\x1b[D\x1bOD\x1b[3~", kLeft + kLeft + kDelete, ""},
    {"other keys deliver nothing", false, false, "\x1b[A\x1b[6~\x1bOPx", "x", ""},
    {"lone ESC", false, false, "\x1b"s + kSilence + "x", "\x1bx", ""},
    {"telnet: CR NUL with commands around", true, false,
     "a\r\xFF\xF1\0\xFF\xFD\x01"s, "a\r", ""},
    {"telnet: IAC IAC is FFh", true, false, "\xFF\xFF", "\xFF", ""},
    {"telnet: a command inside a key sequence", true, false, "\x1b[\xFF\xF1" "D", kLeft, ""},
    {"telnet: option talk answered", true, false, "\xFF\xFD\x18" "a", "a", "\xFF\xFC\x18"},
    {"telnet: DO SGA answered once", true, false, "\xFF\xFD\x03\xFF\xFD\x03" "a", "a", "\xFF\xFB\x03"},
    {"telnet: a long subnegotiation", true, false,
     "\xFF\xFA\x18\x00"s + std::string(700, 'A') + "\xFF\xF0q", "q", ""},
    {"telnet: subnegotiation, then CR LF", true, false,
     "\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0\r\n"s, "\r", ""},
    {"utf8: accented letter and box line", false, true, "\xC3\xA9\xE2\x94\x80", "\x82\xC4", ""},
    {"utf8: no CP437 glyph, dropped whole", false, true, "\xE2\x82\xAC" "a", "a", ""},
    {"utf8: control glyphs stay text", false, true, "\xE2\x98\xBA" "a", "a", ""},
    {"utf8: half a character, then silence", false, true, "\xC3"s + kSilence + "a", "a", ""},
    {"utf8: keys and Enter unchanged", false, true, "\x1b[D\x7f\r\n", kLeft + "\b\r", ""},
    {"telnet and utf8", true, true, "\xC3\xA9\xFF\xF1\r\0"s, "\x82\r", ""},
};

TEST(KeyPipeline, CallerKeys) {
  // The order of the stages matters in these rows. With a telnet command between CR and NUL, the
  // telnet stage removes the command first, so Enter folding sees the NUL right after the CR and
  // drops it. A command inside ESC [ D likewise vanishes before the key decoder could take FFh as
  // a byte that breaks the sequence.
  for (const Row& row : kCallerRows) {
    SCOPED_TRACE(row.name);
    const Result result = Keys(KeyPipeline::ForCaller(row.telnet, row.utf8), row.input);
    EXPECT_EQ(result.keys, row.keys);
    EXPECT_EQ(result.replies, row.replies);
  }
}

TEST(KeyPipeline, CallerKeysSplitAtEveryByte) {
  // Two reads with no silence between them: the second completes the first.
  for (const Row& row : kCallerRows) {
    if (row.input.find(kSilence) != std::string::npos) continue;
    // Both pieces go to the same pipeline, so whatever a stage remembers must outlast the first
    // Feed: that a CR came last, half a telnet command, the first bytes of a character or an open
    // key sequence.
    for (std::size_t split = 1; split < row.input.size(); ++split) {
      SCOPED_TRACE(std::string(row.name) + " split at " + std::to_string(split));
      KeyPipeline pipeline = KeyPipeline::ForCaller(row.telnet, row.utf8);
      Result result;
      Feed(pipeline, std::string_view(row.input).substr(0, split), result);
      Feed(pipeline, std::string_view(row.input).substr(split), result);
      EXPECT_EQ(result.keys, row.keys);
      EXPECT_EQ(result.replies, row.replies);
    }
  }
}

TEST(KeyPipeline, WaitingOnlyWhileSomethingIsHeld) {
  KeyPipeline pipeline = KeyPipeline::ForCaller(true, true);
  EXPECT_FALSE(pipeline.waiting());
  pipeline.Push(0x1B);
  EXPECT_TRUE(pipeline.waiting());  // ESC or a key sequence
  pipeline.Silence();
  EXPECT_FALSE(pipeline.waiting());
  // TakeKey reads the front of the queue without a check, so the test stops here if the queue is
  // empty.
  ASSERT_TRUE(pipeline.hasKey());
  EXPECT_EQ(pipeline.TakeKey(KeyRead::kWhole), 0x1B);
  // C3h A9h is é. The first byte stays in the UTF-8 stage, and the second completes the character
  // and ends the wait.
  pipeline.Push(0xC3);
  EXPECT_TRUE(pipeline.waiting());  // half a UTF-8 character
  pipeline.Push(0xA9);
  EXPECT_FALSE(pipeline.waiting());
  pipeline.Push(0x1B);
  pipeline.Push('[');
  EXPECT_FALSE(pipeline.waiting());  // a sequence under way waits for its end
  pipeline.Push('D');
  // FFh FAh opens a telnet subnegotiation. waiting() asks only the UTF-8 and key stages, so the
  // open command does not shorten the reader's wait.
  pipeline.Push(0xFF);
  pipeline.Push(0xFA);
  EXPECT_FALSE(pipeline.waiting());  // so does a telnet subnegotiation
}

// One whole read consumes an extended key and gives only its 0. Page Down has scan code 51h, the
// letter Q, and F7 has 41h, the letter A; neither may reach the reader as a typed letter. A raw 0
// is not extended, so the K after it remains a separate key.
TEST(KeyPipeline, AWholeReadTakesAnExtendedKeyAsItsZero) {
  struct WholeRow {
    const char* name;
    KeyPipeline pipeline;
    std::string input;
    std::string keys;  // each taken with one whole read
  };
  WholeRow rows[] = {
      {"caller's cursor-left, then a key", KeyPipeline::ForCaller(false, false), "\x1b[Dy", "\0y"s},
      {"caller's Delete split by telnet", KeyPipeline::ForCaller(true, false), "\x1b[3\xFF\xF1~n",
       "\0n"s},
      {"a caller's raw 0 and scan code are two keys", KeyPipeline::ForCaller(false, false),
       "\0Kx"s, "\0Kx"s},
      {"sysop's Page Down is no Q", KeyPipeline::ForKeyboard(true), "\x1b[6~\x1b[18~q", "\0\0q"s},
  };
  // A non-const reference, since pushing bytes and taking keys change the row's own pipeline.
  for (WholeRow& row : rows) {
    SCOPED_TRACE(row.name);
    std::string keys;
    for (char ch : row.input) {
      row.pipeline.Push(static_cast<uint8_t>(ch));
      while (row.pipeline.hasKey()) keys.push_back(static_cast<char>(row.pipeline.TakeKey(KeyRead::kWhole)));
    }
    EXPECT_EQ(keys, row.keys);
  }
}

TEST(KeyPipeline, KeyboardOnATerminalGivesPcKeys) {
  const std::pair<std::string, std::string> rows[] = {
      {"\x1b[6~", "\0Q"s},               // page-down's scan code is "Q"
      {"\x1b[18~", "\0A"s},              // F7's is "A"
      {"\x1bOD" "ab\x7f\r", "\0\x4B" "ab\b\r"s},
      {"\x1b"s + kSilence, "\x1b"},
      {"\r\n", "\r\n"},                  // the line reader folds its own CR LF
      {"\xC3\xA9\xE2\x82\xAC", "\x82"},  // UTF-8 as CP437; no glyph, no key
  };
  for (const auto& [input, keys] : rows) {
    SCOPED_TRACE(input);
    // Only the keys are compared: a keyboard pipeline has no telnet stage and so owes no answers.
    EXPECT_EQ(Keys(KeyPipeline::ForKeyboard(true), input).keys, keys);
  }
}

TEST(KeyPipeline, KeyboardOnAPipeGivesBytesAsTheyAre) {
  // A key sequence, DEL, CR LF, a zero and half a UTF-8 character: pass-through queues each byte
  // before a stage could change it or hold it back.
  const std::string input = "\x1b[D\x7f\r\n\0\xC3"s;
  EXPECT_EQ(Keys(KeyPipeline::ForKeyboard(false), input).keys, input);
  KeyPipeline pipeline = KeyPipeline::ForKeyboard(false);
  // On a terminal this ESC would be held until the next byte or a silence; here it is already a
  // key in the queue.
  pipeline.Push(0x1B);
  EXPECT_FALSE(pipeline.waiting());
}

TEST(BackspaceKey, DelArrivesAsBs) {
  const std::pair<uint8_t, uint8_t> rows[] = {
      {0x7F, 0x08}, {0x08, 0x08}, {'a', 'a'}, {0x1B, 0x1B}, {0xFF, 0xFF}, {0x00, 0x00},
  };
  for (const auto& [byte, key] : rows) {
    SCOPED_TRACE(static_cast<int>(byte));
    EXPECT_EQ(BackspaceKey(byte), key);
  }
}

std::string Fold(const std::string& input) {
  EnterFolding folding;
  std::string out;
  for (char ch : input) {
    // Keep must be asked about each byte in order, kept or not, because it remembers whether the
    // last one was a CR.
    if (folding.Keep(static_cast<uint8_t>(ch))) out.push_back(ch);
  }
  return out;
}

TEST(EnterFolding, LfOrNulRightAfterCrIsPartOfTheEnter) {
  // Only one byte is folded into each CR. In CR NUL NUL the first NUL is dropped and ends the
  // memory of the CR, so the second is kept. In CR CR LF the second CR is an Enter of its own and
  // takes the LF with it, leaving two CRs.
  const std::pair<std::string, std::string> rows[] = {
      {"\r", "\r"},           {"\r\n", "\r"},         {"\r\0"s, "\r"},
      {"\r\r\n", "\r\r"},     {"\r\n\n", "\r\n"},     {"\r\0\0"s, "\r\0"s},
      {"\n", "\n"},           {"\0"s, "\0"s},         {"a\rb\n", "a\rb\n"},
      {"\n\r", "\n\r"},       {"\r\n\r\0a"s, "\r\ra"},
  };
  for (const auto& [input, keys] : rows) {
    SCOPED_TRACE(input);
    EXPECT_EQ(Fold(input), keys);
  }
}

}  // namespace
}  // namespace dialbook
