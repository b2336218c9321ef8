// The line editor that reads every field and number prompt from the caller
// (or, locally, the keyboard), the typed line with its rub-out that it and
// the set-up keyboard's line share, and the pickers' conversion of an answer
// to a whole number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "doorio/door_context.h"
#include "doorio/platform.h"

namespace dialbook {

// A line being typed, at most `limit` characters: each key adds one, a
// rub-out takes the last away; the caller echoes what each did.
class TypedLine {
 public:
  explicit TypedLine(std::size_t limit) : limit_(limit) {}
  // False when the line is full and `ch` is not taken.
  bool Add(char ch) {
    if (text_.size() >= limit_) return false;
    text_.push_back(ch);
    return true;
  }
  // False when there is nothing to rub out.
  bool RubOut() {
    if (text_.empty()) return false;
    text_.pop_back();
    return true;
  }
  bool full() const { return text_.size() >= limit_; }
  const std::string& text() const { return text_; }

 private:
  std::size_t limit_;
  std::string text_;
};

// Reads up to `maxLen` (1 to 255) characters: returns on Enter, or at once
// when `maxLen` characters have been taken. BS, cursor-left and Delete rub
// out; only space and "!" to "~" are taken.
std::string DoorInputLine(Platform& platform, const DoorContext& context, int maxLen);

struct ParsedNumber {
  int16_t value = 0;
  bool ok = false;
};

// Leading spaces, an optional sign, then decimal digits or "$" and hex digits,
// nothing after. Read as 32 bits, then the low 16 bits as a signed value.
ParsedNumber ParseNumber(std::string_view text);

}  // namespace dialbook
