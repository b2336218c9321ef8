/*
 * Encodes characters as UTF-8 and decodes them a byte at a time. The validity check and the
 * terminal form both run on the decoder, adding their own test for sequences cut short, which the
 * decoder drops without a report.
 */
#include "doorio/decoders/utf8.h"

#include <algorithm>

namespace dialbook {

// The value alone picks the length: U+00E9 is below 800h, so it becomes C3 (C0 | 3) and A9 (80 |
// 29h).
void AppendUtf8(std::string& out, char32_t character) {
  const auto put = [&out](uint32_t byte) { out.push_back(static_cast<char>(byte)); };
  const uint32_t c = character;
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | (c >> 6));
    put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | (c >> 18));
    put(0x80 | ((c >> 12) & 0x3F));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  }
}

Utf8Decoder::Result Utf8Decoder::Push(uint8_t byte) {
  if (needed_ > 0) {
    if (byte >= low_ && byte <= high_) {
      partial_ = (partial_ << 6) | (byte & 0x3F);
      // The narrowed range holds for the first continuation byte only; later ones may be anything
      // from 80 to BF.
      low_ = 0x80;
      high_ = 0xBF;
      if (--needed_ == 0) return {true, partial_};
      return {};
    }
    needed_ = 0;  // the sequence is broken: drop it, then read this byte afresh
  }
  if (byte < 0x80) return {true, byte};
  low_ = 0x80;
  high_ = 0xBF;
  if (byte >= 0xC2 && byte <= 0xDF) {
    needed_ = 1;
    partial_ = byte & 0x1F;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    needed_ = 2;
    partial_ = byte & 0x0F;
    if (byte == 0xE0) low_ = 0xA0;   // overlong below U+0800
    if (byte == 0xED) high_ = 0x9F;  // surrogates
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    needed_ = 3;
    partial_ = byte & 0x07;
    if (byte == 0xF0) low_ = 0x90;   // overlong below U+10000
    if (byte == 0xF4) high_ = 0x8F;  // above U+10FFFF
  }
  return {};  // a lead byte, or a byte that starts nothing (dropped)
}

bool ValidUtf8(std::string_view text) {
  Utf8Decoder decoder;
  for (char ch : text) {
    const auto byte = static_cast<uint8_t>(ch);
    // Push would drop the unfinished sequence and start again, so E2 C3 A9 would pass as a lone
    // U+00E9 without this test.
    if (decoder.waiting() && (byte & 0xC0) != 0x80) return false;  // cut short
    const Utf8Decoder::Result result = decoder.Push(byte);
    // Also catches a continuation byte outside the narrowed range, such as 80 after E0.
    if (!result.complete && !decoder.waiting()) return false;  // starts nothing
  }
  return !decoder.waiting();
}

std::string ShownOnTerminal(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  std::size_t i = 0;
  while (i < text.size()) {
    // The well-formed character that begins here, if one does.
    std::size_t length = 0;
    char32_t character = 0;
    // A fresh decoder for each position keeps a broken sequence from affecting the next character.
    Utf8Decoder decoder;
    for (std::size_t k = i; k < text.size() && k < i + 4; ++k) {
      const auto byte = static_cast<uint8_t>(text[k]);
      if (k > i && (byte & 0xC0) != 0x80) break;  // cut short
      const Utf8Decoder::Result result = decoder.Push(byte);
      if (result.complete) {
        length = k - i + 1;
        character = result.character;
        break;
      }
      if (!decoder.waiting()) break;  // begins none
    }
    // Being well formed is not enough: C2 9B decodes to U+009B, a control, so both its bytes go
    // out as hex.
    if (length > 0 && character >= 0x20 && (character < 0x7F || character >= 0xA0)) {
      shown.append(text.substr(i, length));
      i += length;
      continue;
    }
    for (std::size_t k = i; k < i + std::max<std::size_t>(length, 1); ++k) {
      const auto byte = static_cast<uint8_t>(text[k]);
      shown.append("\\x").append(1, kHex[byte >> 4]).append(1, kHex[byte & 15]);
    }
    // With no character here one byte is passed, so the loop moves on: E2 94 41 gives \xE2, \x94,
    // then A.
    i += std::max<std::size_t>(length, 1);
  }
  return shown;
}

}  // namespace dialbook
