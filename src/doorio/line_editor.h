// The line editor that reads every field and number prompt from the caller
// (or, locally, the keyboard), and the pickers' conversion of an answer to a
// whole number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "doorio/door_context.h"
#include "doorio/platform.h"

namespace dialbook {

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
