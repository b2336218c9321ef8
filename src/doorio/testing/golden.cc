/*
 * Checks output against a file under GOLDEN_DIR, first overwriting that file when UPDATE_GOLDEN is
 * set to anything, even an empty value.
 */
#include "doorio/testing/golden.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "doorio/testing/temp_dir.h"

namespace dialbook {

void ExpectGolden(const std::string& name, const std::string& actual) {
  const std::string path = std::string(GOLDEN_DIR) + "/" + name;
  if (std::getenv("UPDATE_GOLDEN") != nullptr) WriteFile(path, actual);
  ASSERT_TRUE(Exists(path)) << path;
  EXPECT_EQ(actual, ReadFile(path)) << name;
}

}  // namespace dialbook
