// Every clear screen (ESC [ 2 J) to a caller or the monitor is followed by a
// cursor home (ESC [ H). The PC's ANSI driver and BBS terminals home the
// cursor when they clear; VT-style terminals (xterm, PuTTY, tmux, most telnet
// and SSH clients) do not, and each screen after the first would start where
// the last prompt left the cursor. Push-fed, one output byte at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "doorio/screen_codes.h"

namespace dialbook {

inline constexpr std::string_view kCursorHome = "\x1b[H";

class ClearHome {
 public:
  // True when `byte` ends a clear screen: a cursor home is owed after it.
  bool Push(uint8_t byte) {
    if (static_cast<char>(byte) == kClearScreen[matched_]) {
      if (++matched_ < kClearScreen.size()) return false;
      matched_ = 0;
      return true;
    }
    matched_ = byte == 0x1B ? 1 : 0;
    return false;
  }

 private:
  std::size_t matched_ = 0;  // bytes of ESC [ 2 J seen so far
};

}  // namespace dialbook
