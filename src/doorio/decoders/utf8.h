// UTF-8 both ways for the terminals that speak it (the sysop's terminal and
// callers with --utf8): encoding a character, a push-fed decoder that takes
// one byte at a time, and a validity check.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dialbook {

void AppendUtf8(std::string& out, char32_t character);

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool ValidUtf8(std::string_view text);

// `text` as a terminal is to show it inside a one-line report: characters of
// well-formed UTF-8 from U+00A0 and printable ASCII as they are, every other
// byte (the C0 and C1 controls, DEL, a byte of no character) as \xHH, so no
// text a user gave can end the line or send the terminal a sequence.
std::string ShownOnTerminal(std::string_view text);

// Bytes in, characters out. A broken sequence is dropped whole and never
// swallows the byte that broke it.
class Utf8Decoder {
 public:
  struct Result {
    bool complete = false;  // a character is ready
    char32_t character = 0;
  };

  Result Push(uint8_t byte);
  // Nothing came for a while: a half-sent character is dropped.
  void Silence() { needed_ = 0; }
  bool waiting() const { return needed_ > 0; }

 private:
  int needed_ = 0;        // continuation bytes still to come
  char32_t partial_ = 0;  // the bits so far
  uint8_t low_ = 0x80;    // range of the next continuation byte, which rules
  uint8_t high_ = 0xBF;   // out overlong forms and surrogates
};

}  // namespace dialbook
