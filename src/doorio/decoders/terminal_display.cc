#include "doorio/decoders/terminal_display.h"

#include <algorithm>

#include "doorio/decoders/cp437.h"
#include "doorio/screen_codes.h"

namespace dialbook {
namespace {

constexpr uint8_t kEsc = 0x1B;

// PC colour numbers (blue 1, red 4) to ANSI ones (red 1, blue 4).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};


}  // namespace

void ConsoleColour::Apply(std::string_view parameters) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(parameters.find(';', start), parameters.size());
    int value = 0;
    for (std::size_t i = start; i < end; ++i) {
      if (parameters[i] < '0' || parameters[i] > '9') return;  // not a colour sequence
      // Past every code the driver knows a number means nothing, and it
      // never grows beyond what an int holds.
      value = std::min(value * 10 + (parameters[i] - '0'), 1000);
    }
    switch (value) {
      case 0: *this = ConsoleColour{}; break;
      case 1: bold = true; break;
      case 4: underline = true; break;
      case 5: blink = true; break;
      case 7: reverse = true; break;
      case 8: concealed = true; break;
      case 22: bold = false; break;
      case 24: underline = false; break;
      case 25: blink = false; break;
      case 27: reverse = false; break;
      case 28: concealed = false; break;
      case 39: foreground = -1; break;
      case 49: background = -1; break;
      default:
        if (value >= 30 && value <= 37) foreground = value;
        if (value >= 40 && value <= 47) background = value;
        break;
    }
    if (end == parameters.size()) return;
    start = end + 1;
  }
}

std::string ConsoleColour::Sequence() const {
  // The leading 0 clears whatever the terminal had on, so attributes that are off here need no
  // codes of their own.
  std::string sequence = "\x1b[0";
  if (bold) sequence += ";1";
  if (underline) sequence += ";4";
  if (blink) sequence += ";5";
  if (reverse) sequence += ";7";
  if (concealed) sequence += ";8";
  if (foreground >= 0) sequence.append(";").append(std::to_string(foreground));
  if (background >= 0) sequence.append(";").append(std::to_string(background));
  return sequence + "m";
}

// For 8Ch: bit 08h gives 1, colour 4 maps to ANSI 1 and gives 31, background 0 is left out, and
// bit 80h gives 5, so the result is ESC[0;1;31;5m.
std::string AttributeSequence(uint8_t attribute) {
  std::string sequence = "\x1b[0";
  if (attribute & 0x08) sequence += ";1";
  sequence.append(";").append(std::to_string(30 + kAnsiColour[attribute & 0x07]));
  // Background 0 is the one found on the screen when the door started: on a
  // terminal, the terminal's own.
  const int background = (attribute >> 4) & 0x07;
  if (background != 0) sequence.append(";").append(std::to_string(40 + kAnsiColour[background]));
  if (attribute & 0x80) sequence += ";5";
  return sequence + "m";
}

void TerminalDisplay::Console(uint8_t byte, std::string& out) {
  ConsoleColourBack(out);
  switch (state_) {
    case State::kText:
      if (byte == kEsc) {
        state_ = State::kEscape;
        out.push_back(static_cast<char>(byte));
      } else if (byte < 0x20) {
        out.push_back(static_cast<char>(byte));  // CR, LF, BS, BEL, TAB act
      } else {
        AppendCp437Glyph(out, byte);
      }
      return;
    case State::kEscape:
      if (byte == '[') {
        state_ = State::kSequence;
        // The last sequence's parameters are still here. Uncleared, 33 followed by a new 0 would
        // be read as 330 and the reset would be lost.
        parameters_.clear();
        out.push_back(static_cast<char>(byte));
        return;
      }
      state_ = State::kText;
      if (IsCsiIntermediate(byte) || IsCsiFinal(byte)) {
        out.push_back(static_cast<char>(byte));  // a two-byte sequence
        return;
      }
      break;
    case State::kSequence:
      if (IsCsiParameter(byte) || IsCsiIntermediate(byte)) {
        parameters_.push_back(static_cast<char>(byte));
        out.push_back(static_cast<char>(byte));
        return;
      }
      state_ = State::kText;
      if (IsCsiFinal(byte)) {
        out.push_back(static_cast<char>(byte));
        // The terminal has already been sent the sequence itself; this only updates the record
        // that ConsoleColourBack replays later.
        if (byte == 'm') console_.Apply(parameters_);
        // The DOS driver's clear screen also puts the cursor home; a VT
        // terminal's leaves it where it was.
        if (byte == 'J' && parameters_ == "2") out += "\x1b[H";
        return;
      }
      break;
  }
  // state_ is kText by now, so this goes one call deep, and an ESC here starts a new sequence.
  // Bytes already forwarded stay sent.
  Console(byte, out);  // a broken sequence: this byte is text again
}

void TerminalDisplay::Screen(std::string_view text, uint8_t attribute, std::string& out) {
  // Leaving before ScreenColour means no colour is sent and the console has nothing to restore.
  if (text.empty()) return;
  ScreenColour(attribute, out);
  for (char ch : text) {
    const auto byte = static_cast<uint8_t>(ch);
    if (byte == '\r' || byte == '\n' || byte == '\b') {
      out.push_back(ch);
    } else {
      AppendCp437Glyph(out, byte);
    }
  }
}

void TerminalDisplay::Finish(std::string& out) {
  // Restoring comes first because it also clears the screen-colour flag. With a default console
  // colour it already sends ESC[0m, and the test below then adds no second one.
  ConsoleColourBack(out);
  if (console_ != ConsoleColour{}) out += "\x1b[0m";
  console_ = ConsoleColour{};
}

void TerminalDisplay::ScreenColour(uint8_t attribute, std::string& out) {
  // The remembered attribute counts only while the flag is set. After a console byte the same
  // attribute has to be sent again.
  if (screenColourOn_ && screenAttribute_ == attribute) return;
  out += AttributeSequence(attribute);
  screenColourOn_ = true;
  screenAttribute_ = attribute;
}

void TerminalDisplay::ConsoleColourBack(std::string& out) {
  if (!screenColourOn_) return;
  out += console_.Sequence();
  screenColourOn_ = false;
}

}  // namespace dialbook
