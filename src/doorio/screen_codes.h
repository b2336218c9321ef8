// The ANSI codes the door's screens are drawn with: the colours of the
// operations' text, the clear screen and cursor positions, the red message
// line a caller is told a refusal or a failure in; and the byte classes of a
// control sequence (ESC [ parameters intermediates final), as the key
// decoder and the terminal display read them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dialbook {

inline constexpr std::string_view kClearScreen = "\x1b[2J";
inline constexpr std::string_view kYellow = "\x1b[1;33;40m";       // the operations' text
inline constexpr std::string_view kRed = "\x1b[1;31;40m";          // a message to the caller
inline constexpr std::string_view kGrey = "\x1b[1;30;40m";         // rubbed out, and after a refusal
inline constexpr std::string_view kGreen = "\x1b[1;32;40m";        // the form's value areas
inline constexpr std::string_view kBlue = "\x1b[1;34;40m";         // View's rules
inline constexpr std::string_view kBlinkingRed = "\x1b[1;31;40;5m";  // View's flags
inline constexpr std::string_view kColourReset = "\x1b[0m";

// The cursor to `row` and `column`, both counted from 1.
inline std::string CursorTo(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// A message indented six, in red, and the colour to go on in after it.
inline std::string MessageLine(std::string_view text, std::string_view after = kYellow) {
  std::string line = "      ";
  line += kRed;
  line += text;
  line += after;
  return line;
}

inline constexpr bool IsCsiParameter(uint8_t byte) { return byte >= 0x30 && byte <= 0x3F; }
inline constexpr bool IsCsiIntermediate(uint8_t byte) { return byte >= 0x20 && byte <= 0x2F; }
inline constexpr bool IsCsiFinal(uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

}  // namespace dialbook
