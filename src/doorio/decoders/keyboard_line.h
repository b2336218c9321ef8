// Set-up's keyboard line: the keys the sysop types (each whole, as the
// keyboard's pipeline gives them) made into one line and what the screen
// echoes of it. Push-fed and pure; the real platform only reads the keys.
#pragma once

#include <cstdint>
#include <string>

#include "doorio/line_editor.h"
#include "doorio/platform.h"

namespace dialbook {

class KeyboardLine {
 public:
  // `terminal`: a sysop types the keys, and sees them echoed; otherwise the
  // keys come from a pipe or a file, typed by nobody: every byte but the line
  // end is the line's, and nothing is echoed.
  explicit KeyboardLine(bool terminal) : terminal_(terminal) {}

  // Takes one key and appends its echo to `echo`. True when the key ended the
  // line (CR or LF; the line end's echo is CR LF); no key may follow then.
  bool Push(uint8_t key, std::string& echo);

  // At most kKeyboardLineLimit characters: those typed past it are not taken.
  const std::string& text() const { return line_.text(); }
  // The line ended at CR, so an LF right after it belongs to it.
  bool endedAtCr() const { return endedAtCr_; }

 private:
  bool terminal_;
  bool endedAtCr_ = false;
  TypedLine line_{kKeyboardLineLimit};
};

}  // namespace dialbook
