// Caller text as text, in every output beside the caret-code bulletins: no
// board's display codes can be formed from it (Synchronet's @-codes, pipe
// and MCI codes, %XX, @X07, @07, the caret code ^5), HTML is escaped, JSON is
// JSON, and CP437 becomes Unicode where the output is UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace dialbook {

// Characters that open a code on some board: each one in caller text is
// followed by a sequence that shows nothing, so the caller's text reads the
// same on screen and no code can start there.
inline constexpr std::string_view kCodeIntroducers = "@|%^";

// For a screen: `text` with `breaker` after every introducer, and every
// control character (only a hand-edited listing has them) as a space, so it
// never moves the cursor or starts an escape sequence. CP437 as it is, or
// as UTF-8 when `utf8`.
void AppendScreenText(std::string& out, std::string_view text, std::string_view breaker,
                      bool utf8);

// The door's own CP437 bytes as UTF-8.
void AppendUtf8Text(std::string& out, std::string_view text);

// Text content or an attribute value of an HTML page (UTF-8): & < > " '
// escaped, a control character shown as its CP437 glyph.
void AppendHtmlText(std::string& out, std::string_view text);

// A JSON string, quotes included: CP437 from 80h as Unicode, the ASCII range
// as it is, with JSON's escapes.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace dialbook
