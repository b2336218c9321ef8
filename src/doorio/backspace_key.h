// Backspace as the door knows it: most terminals send DEL (7Fh) for the
// Backspace key, and the line editor rubs out on BS (08h).
#pragma once

#include <cstdint>

namespace dialbook {

inline constexpr uint8_t kBackspace = 0x08;
inline constexpr uint8_t kDel = 0x7F;

constexpr uint8_t BackspaceKey(uint8_t byte) { return byte == kDel ? kBackspace : byte; }

}  // namespace dialbook
