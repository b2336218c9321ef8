/*
 * Edits typed keys into one line and echoes them, or stores piped bytes raw, until CR or LF.
 */
#include "doorio/decoders/keyboard_line.h"

#include <string_view>

#include "doorio/decoders/key_pipeline.h"

namespace dialbook {

bool KeyboardLine::Push(uint8_t key, std::string& echo) {
  if (key == '\r' || key == '\n') {
    endedAtCr_ = key == '\r';
    if (terminal_) echo += "\r\n";
    return true;
  }
  if (!terminal_) {
    line_.Add(static_cast<char>(key));
    return false;
  }
  if (key == 0) return false;  // an extended key has no place in a line
  if (key == kBackspace) {
    if (line_.RubOut()) echo += "\b \b";
    return false;
  }
  if (key < 0x20) return false;
  const char ch = static_cast<char>(key);
  // Echo only what Add took, so at the limit the screen still matches the line.
  if (line_.Add(ch)) echo.push_back(ch);
  return false;
}

}  // namespace dialbook
