/*
 * Checks that DEL comes out as BS and that the other sampled bytes, from 00h to FFh, pass through
 * unchanged.
 */
#include "doorio/backspace_key.h"

#include <gtest/gtest.h>

namespace dialbook {
namespace {

TEST(BackspaceKey, DelArrivesAsBs) {
  const std::pair<uint8_t, uint8_t> rows[] = {
      {0x7F, 0x08}, {0x08, 0x08}, {'a', 'a'}, {0x1B, 0x1B}, {0xFF, 0xFF}, {0x00, 0x00},
  };
  for (const auto& [byte, key] : rows) {
    SCOPED_TRACE(static_cast<int>(byte));
    EXPECT_EQ(BackspaceKey(byte), key);
  }
}

}  // namespace
}  // namespace dialbook
