// Caller text through the encoders of the outputs, against their promise.
// The first input byte picks the screen form (CP437 or UTF-8) and the
// breaker (the text outputs' " \b" or an ANSI colour); the rest is the text.
// - Screen: no byte of it is a control byte but the breakers'; every @ | % ^
//   of the caller's is followed by a space of the caller's or the breaker,
//   so no board's code can start there; without the breakers it reads as
//   typed, a control character as a space.
// - HTML: no < > " ' anywhere, every & begins one of the five entities, no
//   control byte, well-formed UTF-8; unescaped and read back through CP437
//   it is the text (NUL, which the PC draws blank, as a space).
// - JSON: one JSON string that a JSON parser reads back, through CP437, as
//   the text byte for byte.
#include <cstddef>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "bulletins/caller_text.h"
#include "doorio/decoders/cp437.h"
#include "doorio/decoders/utf8.h"
#include "fuzz_support.h"

namespace {

using namespace dialbook;

constexpr std::string_view kIntroducers = "@|%^";

bool Control(uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

// UTF-8 back to CP437 bytes, one glyph each (with `ascii`, a character
// below 80h is its own byte); false when a glyph is none of code page 437's.
bool BackToCp437(std::string_view utf8, std::string& bytes, bool ascii = false) {
  static const std::map<char32_t, char> kByGlyph = [] {
    std::map<char32_t, char> byGlyph;
    for (int byte = 255; byte >= 0; --byte) byGlyph[kCp437[byte]] = static_cast<char>(byte);
    byGlyph[U' '] = ' ';  // 00h is drawn blank as well
    return byGlyph;
  }();
  Utf8Decoder decoder;
  for (char ch : utf8) {
    const Utf8Decoder::Result result = decoder.Push(static_cast<uint8_t>(ch));
    if (!result.complete) continue;
    if (ascii && result.character < 0x80) {
      bytes.push_back(static_cast<char>(result.character));
      continue;
    }
    const auto found = kByGlyph.find(result.character);
    if (found == kByGlyph.end()) return false;
    bytes.push_back(found->second);
  }
  return !decoder.waiting();
}

void CheckScreen(std::string_view text, std::string_view breaker, bool utf8) {
  std::string out;
  AppendScreenText(out, text, breaker, utf8);
  // Walk the output against the text: each caller byte, then a breaker
  // where an introducer is not followed by a space.
  std::string plain;
  std::size_t at = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<uint8_t>(text[i]);
    std::string shown;
    if (Control(byte)) {
      shown = " ";
    } else if (utf8 && byte >= 0x80) {
      AppendCp437Glyph(shown, byte);
    } else {
      shown = std::string(1, text[i]);
    }
    fuzz::Expect(out.compare(at, shown.size(), shown) == 0, [&] {
      return "screen text: byte " + std::to_string(i) + " is not shown as itself; out \"" +
             fuzz::Escaped(out) + "\"";
    });
    at += shown.size();
    if (kIntroducers.find(text[i]) != std::string_view::npos) {
      const bool spaceNext = i + 1 < text.size() && text[i + 1] == ' ';
      if (!spaceNext) {
        fuzz::Expect(out.compare(at, breaker.size(), breaker) == 0, [&] {
          return "screen text: an introducer at " + std::to_string(i) + " is not broken; out \"" +
                 fuzz::Escaped(out) + "\"";
        });
        at += breaker.size();
      }
    }
  }
  fuzz::Expect(at == out.size(), "screen text: more than the text and its breakers");
  if (utf8) fuzz::Expect(ValidUtf8(out), "screen text in UTF-8 is not UTF-8");
}

void CheckHtml(std::string_view text) {
  std::string out;
  AppendHtmlText(out, text);
  fuzz::Expect(out.find_first_of("<>\"'") == std::string::npos, "HTML: markup in text");
  fuzz::Expect(ValidUtf8(out), "HTML: not UTF-8");
  std::string unescaped;
  for (std::size_t i = 0; i < out.size(); ++i) {
    fuzz::Expect(!Control(static_cast<uint8_t>(out[i])), "HTML: a control byte");
    if (out[i] != '&') {
      unescaped.push_back(out[i]);
      continue;
    }
    bool known = false;
    for (const auto& [entity, ch] : {std::pair<std::string_view, char>{"&amp;", '&'},
                                     {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'},
                                     {"&#39;", '\''}}) {
      if (out.compare(i, entity.size(), entity) == 0) {
        unescaped.push_back(ch);
        i += entity.size() - 1;
        known = true;
        break;
      }
    }
    fuzz::Expect(known, "HTML: an & that begins no entity");
  }
  std::string back;
  fuzz::Expect(BackToCp437(unescaped, back), "HTML: a glyph outside CP437");
  std::string expected(text);
  for (char& ch : expected) {
    if (ch == '\0') ch = ' ';
  }
  fuzz::ExpectEqual(back, expected, "HTML read back");
}

void CheckJson(std::string_view text) {
  std::string out;
  AppendJsonString(out, text);
  nlohmann::json parsed;
  try {
    parsed = nlohmann::json::parse(out);
  } catch (const nlohmann::json::exception& error) {
    fuzz::Fail(std::string("JSON: not JSON (") + error.what() + "): " + fuzz::Escaped(out));
  }
  fuzz::Expect(parsed.is_string(), "JSON: not one string");
  const std::string& utf8 = parsed.get_ref<const std::string&>();
  // Below 80h every character stands as itself, the control range too.
  std::string back;
  fuzz::Expect(BackToCp437(utf8, back, true), "JSON: a glyph outside CP437");
  // A NUL of the text is \u0000, read back as NUL; a space is a space.
  fuzz::ExpectEqual(back, text, "JSON read back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t selector = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  static const std::string_view kBreakers[] = {" \b", "\x1b[0;1;33m", "\x1b[0;36m"};
  CheckScreen(text, kBreakers[selector % 3], (selector & 4) != 0);
  CheckHtml(text);
  CheckJson(text);
  return 0;
}
