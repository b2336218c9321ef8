#include "bulletins/caller_text.h"

#include <array>
#include <cstdint>

#include "doorio/decoders/cp437.h"

namespace dialbook {
namespace {

bool IsControl(uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

// Appends `text` in runs: the bytes `plain` passes go in with one append for
// the whole run, each other one through `special`. Caller text is mostly
// plain, so a field costs an append or two rather than one per byte.
template <typename Plain, typename Special>
void AppendInRuns(std::string& out, std::string_view text, Plain plain, Special special) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = begin;
    while (end < text.size() && plain(static_cast<uint8_t>(text[end]))) ++end;
    out.append(text.data() + begin, end - begin);
    if (end == text.size()) break;
    special(text[end]);
    begin = end + 1;
  }
}

bool IsIntroducer(uint8_t byte) {
  static const std::array<bool, 256> kTable = [] {
    std::array<bool, 256> table{};
    for (const char ch : kCodeIntroducers) table[static_cast<uint8_t>(ch)] = true;
    return table;
  }();
  return kTable[byte];
}

}  // namespace

void AppendScreenText(std::string& out, std::string_view text, std::string_view breaker,
                      bool utf8) {
  std::size_t at = 0;  // AppendInRuns meets each byte once, in order
  AppendInRuns(
      out, text,
      [&at, utf8](uint8_t byte) {
        const bool plain = !IsControl(byte) && !(utf8 && byte >= 0x80) && !IsIntroducer(byte);
        if (plain) ++at;
        return plain;
      },
      [&](char ch) {
        const auto byte = static_cast<uint8_t>(ch);
        ++at;  // now the position after `ch`
        if (IsControl(byte)) {
          out += ' ';
        } else if (utf8 && byte >= 0x80) {
          AppendCp437Glyph(out, byte);
        } else {
          out += ch;
          // No board's code has a space after its introducer ("50% off",
          // "Files | Doors"), so the text stays as typed there. Anywhere
          // else it is broken, the end of the field too: the output's own
          // text follows it.
          if (IsIntroducer(byte) && !(at < text.size() && text[at] == ' ')) out += breaker;
        }
      });
}

void AppendUtf8Text(std::string& out, std::string_view text) {
  AppendInRuns(
      out, text, [](uint8_t byte) { return byte < 0x80; },
      [&out](char ch) { AppendCp437Glyph(out, static_cast<uint8_t>(ch)); });
}

void AppendHtmlText(std::string& out, std::string_view text) {
  AppendInRuns(
      out, text,
      [](uint8_t byte) {
        return byte < 0x80 && !IsControl(byte) && byte != '&' && byte != '<' && byte != '>' &&
               byte != '"' && byte != '\'';
      },
      [&out](char ch) {
        const auto byte = static_cast<uint8_t>(ch);
        switch (ch) {
          case '&': out += "&amp;"; break;
          case '<': out += "&lt;"; break;
          case '>': out += "&gt;"; break;
          case '"': out += "&quot;"; break;
          case '\'': out += "&#39;"; break;
          default:
            // Control characters are not allowed in an HTML page: the glyph
            // the PC's screen drew for them stands in.
            if (byte < 0x80 && !IsControl(byte)) out += ch;
            else AppendCp437Glyph(out, byte);
        }
      });
}

void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  AppendInRuns(
      out, text,
      [](uint8_t byte) { return byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\'; },
      [&out](char ch) {
        const auto byte = static_cast<uint8_t>(ch);
        if (ch == '"' || ch == '\\') {
          out += '\\';
          out += ch;
        } else if (byte < 0x20) {
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 0xF];
        } else if (byte < 0x80) {
          out += ch;
        } else {
          AppendCp437Glyph(out, byte);
        }
      });
  out += '"';
}

}  // namespace dialbook
