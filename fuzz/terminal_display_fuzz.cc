// A display file with codes, and the door's screen text, through the local
// console's interpreter as the sysop's terminal receives them. The input is
// split at 0xFE bytes into pieces that go to the console and the screen in
// turn (the byte after each 0xFE is the screen's attribute). Checked:
// - what the terminal gets is well-formed UTF-8;
// - screen text never reaches the terminal as a control byte but CR, LF and
//   BS: outside the colour sequences the door adds, ESC never comes from it;
// - every SGR sequence the console passes leaves the colour state a model of
//   the DOS driver's gives, and ConsoleColour's own sequence sets that state
//   again from any other;
// - after Finish, the terminal's colours are its own again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "doorio/decoders/terminal_display.h"
#include "doorio/decoders/utf8.h"
#include "fuzz_support.h"

namespace {

using namespace dialbook;

// The DOS driver's SGR rules, written again: parameters split at ";", each
// a decimal number (an empty one is 0); anything else ends the sequence's
// effect where it stands.
ConsoleColour Model(ConsoleColour colour, std::string_view parameters) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(parameters.find(';', start), parameters.size());
    const std::string_view field = parameters.substr(start, end - start);
    if (field.find_first_not_of("0123456789") != std::string_view::npos) return colour;
    const std::size_t digits = field.find_first_not_of('0');
    const std::string_view number =
        digits == std::string_view::npos ? std::string_view() : field.substr(digits);
    const int value = number.size() > 3 ? 1000 : number.empty() ? 0 : std::stoi(std::string(number));
    if (value == 0) colour = ConsoleColour{};
    if (value == 1) colour.bold = true;
    if (value == 4) colour.underline = true;
    if (value == 5) colour.blink = true;
    if (value == 7) colour.reverse = true;
    if (value == 8) colour.concealed = true;
    if (value == 22) colour.bold = false;
    if (value == 24) colour.underline = false;
    if (value == 25) colour.blink = false;
    if (value == 27) colour.reverse = false;
    if (value == 28) colour.concealed = false;
    if (value == 39) colour.foreground = -1;
    if (value == 49) colour.background = -1;
    if (value >= 30 && value <= 37) colour.foreground = value;
    if (value >= 40 && value <= 47) colour.background = value;
    if (end == parameters.size()) return colour;
    start = end + 1;
  }
}

// The parameters of an SGR sequence "\x1b[...m".
std::string_view ParametersOf(std::string_view sequence) {
  return sequence.substr(2, sequence.size() - 3);
}

// `out` less the SGR sequences the door puts before and after screen text.
bool OnlyCursorControls(std::string_view out) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto byte = static_cast<uint8_t>(out[i]);
    if (byte == 0x1B) {
      const std::size_t end = out.find('m', i);
      if (end == std::string_view::npos || out.compare(i, 2, "\x1b[") != 0) return false;
      if (out.substr(i + 2, end - i - 2).find_first_not_of("0123456789;") != std::string_view::npos) {
        return false;
      }
      i = end;
    } else if ((byte < 0x20 && byte != '\r' && byte != '\n' && byte != '\b') || byte == 0x7F) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  TerminalDisplay display;
  std::string out;
  ConsoleColour colour;
  std::string sequence;  // the console's CSI sequence being read, as sent
  bool console = true;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\xFE');
    const std::string_view piece = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (console) {
      for (char ch : piece) {
        display.Console(static_cast<uint8_t>(ch), out);
        // The console's own sequences, followed as the interpreter reads them.
        if (sequence.empty()) {
          if (ch == '\x1b') sequence = "\x1b";
        } else if (sequence == "\x1b") {
          sequence = ch == '[' ? "\x1b[" : ch == '\x1b' ? "\x1b" : "";
        } else if ((ch >= 0x20 && ch <= 0x3F)) {
          sequence.push_back(ch);
        } else {
          if (ch == 'm') colour = Model(colour, ParametersOf(sequence + ch));
          sequence = ch == '\x1b' ? "\x1b" : "";
        }
      }
    } else {
      const uint8_t attribute = piece.empty() ? 0x07 : static_cast<uint8_t>(piece[0]);
      const std::string_view text = piece.empty() ? piece : piece.substr(1);
      std::string shown;
      display.Screen(text, attribute, shown);
      fuzz::Expect(OnlyCursorControls(shown), [&] {
        return "screen text reached the terminal as a control: " + fuzz::Escaped(shown);
      });
      out += shown;
    }
    console = !console;
  }
  display.Finish(out);
  fuzz::Expect(ValidUtf8(out), "the terminal got bytes that are not UTF-8");

  // Apply against the model on the sequence's parameters as a whole.
  ConsoleColour applied;
  applied.Apply(std::string_view(reinterpret_cast<const char*>(data), std::min<size_t>(size, 64)));
  const ConsoleColour modelled =
      Model(ConsoleColour{}, std::string_view(reinterpret_cast<const char*>(data),
                                              std::min<size_t>(size, 64)));
  fuzz::Expect(applied == modelled, "ConsoleColour::Apply differs from the driver's rules");
  // Its own sequence sets it again from anywhere.
  ConsoleColour other;
  other.bold = other.blink = other.reverse = true;
  other.foreground = 31;
  const std::string again = modelled.Sequence();
  other.Apply(ParametersOf(again));
  fuzz::Expect(other == modelled,
               [&] { return "ConsoleColour's sequence does not set it: " + fuzz::Escaped(again); });
  if (!(colour == ConsoleColour{})) {
    fuzz::Expect(out.ends_with("\x1b[0m"), "the console's colours were left on the terminal");
  }
  return 0;
}
