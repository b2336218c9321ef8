#include "bulletins/caller_text.h"

#include <cstdint>

#include "doorio/cp437.h"

namespace dialbook {
namespace {

bool IsControl(uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

}  // namespace

void AppendScreenText(std::string& out, std::string_view text, std::string_view breaker,
                      bool utf8) {
  for (const char ch : text) {
    const auto byte = static_cast<uint8_t>(ch);
    if (IsControl(byte)) {
      out += ' ';
    } else if (utf8 && byte >= 0x80) {
      AppendCp437Glyph(out, byte);
    } else {
      out += ch;
      if (kCodeIntroducers.find(ch) != std::string_view::npos) out += breaker;
    }
  }
}

void AppendUtf8Text(std::string& out, std::string_view text) {
  for (const char ch : text) {
    const auto byte = static_cast<uint8_t>(ch);
    if (byte < 0x80) out += ch;
    else AppendCp437Glyph(out, byte);
  }
}

void AppendHtmlText(std::string& out, std::string_view text) {
  for (const char ch : text) {
    const auto byte = static_cast<uint8_t>(ch);
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        // Control characters are not allowed in an HTML page: the glyph the
        // PC's screen drew for them stands in.
        if (byte < 0x80 && !IsControl(byte)) out += ch;
        else AppendCp437Glyph(out, byte);
    }
  }
}

void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char ch : text) {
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
  }
  out += '"';
}

}  // namespace dialbook
