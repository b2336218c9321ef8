/*
 * Runs whole strings through EnterFolding one byte at a time and compares the bytes kept with
 * those expected.
 */
#include "doorio/enter_folding.h"

#include <gtest/gtest.h>

namespace dialbook {
namespace {

using namespace std::string_literals;

std::string Fold(const std::string& input) {
  // A new object for each string, so a CR that ends one row cannot swallow the first byte of the
  // next.
  EnterFolding folding;
  std::string out;
  for (char ch : input) {
    if (folding.Keep(static_cast<uint8_t>(ch))) out.push_back(ch);
  }
  return out;
}

TEST(EnterFolding, LfOrNulRightAfterCrIsPartOfTheEnter) {
  const std::pair<std::string, std::string> rows[] = {
      {"\r", "\r"},           {"\r\n", "\r"},         {"\r\0"s, "\r"},
      {"\r\r\n", "\r\r"},     {"\r\n\n", "\r\n"},     {"\r\0\0"s, "\r\0"s},
      {"\n", "\n"},           {"\0"s, "\0"s},         {"a\rb\n", "a\rb\n"},
      {"\n\r", "\n\r"},       {"\r\n\r\0a"s, "\r\ra"},
  };
  for (const auto& [input, keys] : rows) {
    SCOPED_TRACE(input);
    EXPECT_EQ(Fold(input), keys);
  }
}

}  // namespace
}  // namespace dialbook
