/*
 * Rewrites CP437 or UTF-8 text so that a terminal shows it and obeys none of it. Both forms append
 * to the caller's string, and the two returning functions wrap them.
 */
#include "doorio/decoders/shell_text.h"

#include <cstdint>

#include "doorio/decoders/cp437.h"
#include "doorio/decoders/utf8.h"

namespace dialbook {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool Printable(uint8_t byte) { return byte >= 0x20 && byte < 0x7F; }

// The length of the UTF-8 sequence that `lead` begins, 0 for a byte that
// begins none.
std::size_t SequenceLength(uint8_t lead) {
  // C0 and C1 could only begin overlong forms, and F5 and up would pass U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

void AppendShellText(std::string& out, std::string_view cp437) {
  for (char ch : cp437) {
    const auto byte = static_cast<uint8_t>(ch);
    if (Printable(byte)) out += ch;
    else AppendCp437Glyph(out, byte);
  }
}

std::string ShellText(std::string_view cp437) {
  std::string out;
  AppendShellText(out, cp437);
  return out;
}

void AppendShellUtf8(std::string& out, std::string_view utf8) {
  std::size_t at = 0;
  while (at < utf8.size()) {
    const auto byte = static_cast<uint8_t>(utf8[at]);
    if (byte < 0x80) {
      if (Printable(byte)) out += utf8[at];
      else AppendCp437Glyph(out, byte);
      ++at;
      continue;
    }
    const std::size_t length = SequenceLength(byte);
    // substr stops at the end of the text, so a sequence cut off there comes out shorter than
    // `length`.
    const std::string_view sequence = utf8.substr(at, length);
    // U+0080 to U+009F: C2 80 to C2 9F, which some terminals obey as C1 codes.
    const bool c1 = byte == 0xC2 && sequence.size() == 2 && static_cast<uint8_t>(sequence[1]) < 0xA0;
    if (length == 0 || sequence.size() != length || !ValidUtf8(sequence) || c1) {
      out += kReplacement;
      // A bad byte is passed alone, so the next one is read afresh: E2 82 62 gives two U+FFFD and
      // then b. A C1 character is well formed and goes as a pair, giving one.
      at += c1 ? 2 : 1;
      continue;
    }
    out += sequence;
    at += length;
  }
}

std::string ShellUtf8(std::string_view utf8) {
  std::string out;
  AppendShellUtf8(out, utf8);
  return out;
}

}  // namespace dialbook
