// What the sysop's terminal (a UTF-8 VT terminal) receives for the two local
// channels: the console with its ANSI sequences obeyed and CP437 shown as
// Unicode, and the text screen in its attribute, whose control characters
// are shown as glyphs. The console's colour comes back after screen text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dialbook {

// The colour state that the console's SGR sequences have set, as the DOS
// ANSI driver keeps it.
struct ConsoleColour {
  bool bold = false;
  bool underline = false;
  bool blink = false;
  bool reverse = false;
  bool concealed = false;
  int foreground = -1;  // 30 to 37, -1 for the terminal's own
  int background = -1;  // 40 to 47, -1 for the terminal's own

  // Applies the parameters of one ESC [ ... m sequence.
  void Apply(std::string_view parameters);
  // The SGR sequence that sets this state from any other.
  std::string Sequence() const;
  bool operator==(const ConsoleColour&) const = default;
};

// The SGR sequence for a text attribute (background in the high nibble with
// blink in its top bit, foreground low; bright colours as bold).
std::string AttributeSequence(uint8_t attribute);

class TerminalDisplay {
 public:
  // One byte through the console channel.
  void Console(uint8_t byte, std::string& out);
  // Text on the screen channel in `attribute`: CR, LF and BS move the
  // cursor, every other byte shows as its CP437 glyph.
  void Screen(std::string_view text, uint8_t attribute, std::string& out);
  // The end of the door's output: the terminal's own colours come back.
  void Finish(std::string& out);

 private:
  enum class State { kText, kEscape, kSequence };

  void ScreenColour(uint8_t attribute, std::string& out);
  void ConsoleColourBack(std::string& out);

  State state_ = State::kText;
  std::string parameters_;  // of the console's sequence being read
  ConsoleColour console_;
  bool screenColourOn_ = false;  // the terminal shows the screen's attribute
  uint8_t screenAttribute_ = 0;
};

}  // namespace dialbook
