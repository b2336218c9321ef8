// Set-up's keyboard line: the sysop's bytes through the keyboard's pipeline
// (a terminal, or a pipe), taken whole, made into lines as set-up reads its
// answers one after another; an LF right after a line's CR belongs to that
// line. The first byte picks a terminal (bit 0) and where silences fall (the
// rest: every Nth byte, 0 for none); the rest are the bytes. Checked:
// - from a pipe, the lines are the bytes split at CR, LF or CR LF, each its
//   first 126, and nothing is echoed;
// - on a terminal, each line is the keys from the last line end, each
//   Backspace taking away the character before it, with only what a sysop
//   types (no control byte) and at most 126 of them; and its echo, replayed
//   on a screen line (BS a step back, a character over what stood there),
//   shows exactly the line, blanks after it, and then CR LF.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doorio/decoders/key_pipeline.h"
#include "doorio/decoders/keyboard_line.h"
#include "fuzz_support.h"

namespace {

using namespace dialbook;

constexpr std::size_t kMost = 126;

struct Line {
  std::string text;
  std::string echo;
  std::string keys;  // what the pipeline gave, the ending key last
};

// A pipe's lines read straight from its bytes.
std::vector<std::string> PipeLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::string line;
  bool afterCr = false;
  for (char ch : bytes) {
    if (afterCr && ch == '\n') {
      afterCr = false;
      continue;
    }
    afterCr = ch == '\r';
    if (ch == '\r' || ch == '\n') {
      lines.push_back(line.substr(0, kMost));
      line.clear();
    } else {
      line.push_back(ch);
    }
  }
  return lines;
}

void CheckTyped(const Line& line) {
  std::string typed;
  for (std::size_t i = 0; i + 1 < line.keys.size(); ++i) {
    const auto key = static_cast<uint8_t>(line.keys[i]);
    if (key == kBackspace) {
      if (!typed.empty()) typed.pop_back();
    } else if (key >= 0x20 && typed.size() < kMost) {
      typed.push_back(static_cast<char>(key));
    }
  }
  fuzz::ExpectEqual(line.text, typed, "a terminal's line against its keys");
  // What the screen shows of it.
  fuzz::Expect(line.echo.size() >= 2 && line.echo.ends_with("\r\n"),
               [&] { return "the echo does not end with CR LF: " + fuzz::Escaped(line.echo); });
  std::string cells;
  std::size_t cursor = 0;
  for (std::size_t i = 0; i + 2 < line.echo.size(); ++i) {
    const auto ch = static_cast<uint8_t>(line.echo[i]);
    if (ch == '\b') {
      fuzz::Expect(cursor > 0, [&] {
        return "the echo steps back before the line: " + fuzz::Escaped(line.echo);
      });
      --cursor;
      continue;
    }
    fuzz::Expect(ch >= 0x20,
                 [&] { return "the echo holds a control: " + fuzz::Escaped(line.echo); });
    if (cursor == cells.size()) cells.push_back(' ');
    cells[cursor++] = static_cast<char>(ch);
  }
  fuzz::ExpectEqual(cells.substr(0, cursor), line.text, "the screen against the line");
  fuzz::Expect(cells.find_first_not_of(' ', cursor) == std::string::npos, [&] {
    return "the echo leaves more than blanks after the line: " + fuzz::Escaped(line.echo);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool terminal = (data[0] & 1) != 0;
  const std::size_t silenceEvery = data[0] >> 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  KeyPipeline pipeline = KeyPipeline::ForKeyboard(terminal);
  std::vector<Line> lines;
  KeyboardLine reading(terminal);
  Line current;
  bool dropLf = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<uint8_t>(bytes[i]);
    if (std::exchange(dropLf, false) && byte == '\n') continue;
    pipeline.Push(byte);
    if (silenceEvery != 0 && (i + 1) % silenceEvery == 0) pipeline.Silence();
    while (pipeline.hasKey()) {
      const uint8_t key = pipeline.TakeKey(KeyRead::kWhole);
      current.keys.push_back(static_cast<char>(key));
      if (!reading.Push(key, current.echo)) continue;
      fuzz::Expect(key == '\r' || key == '\n', "a line ended at a key other than CR or LF");
      fuzz::Expect(reading.endedAtCr() == (key == '\r'), "the line's CR is told wrong");
      dropLf = reading.endedAtCr();
      current.text = reading.text();
      fuzz::Expect(current.text.size() <= kMost, "a line longer than the keyboard takes");
      lines.push_back(std::move(current));
      current = Line();
      reading = KeyboardLine(terminal);
      // The platform takes one key at a time: what the pipeline holds after
      // a line's end is the next line's.
    }
  }
  if (!terminal) {
    const std::vector<std::string> expected = PipeLines(bytes);
    fuzz::Expect(lines.size() == expected.size(), [&] {
      return "a pipe gave " + std::to_string(lines.size()) + " lines, its bytes hold " +
             std::to_string(expected.size());
    });
    for (std::size_t i = 0; i < lines.size(); ++i) {
      fuzz::ExpectEqual(lines[i].text, expected[i], "a pipe's line " + std::to_string(i));
      fuzz::Expect(lines[i].echo.empty(), "a pipe's line was echoed");
    }
  } else {
    for (const Line& line : lines) CheckTyped(line);
  }
  return 0;
}
