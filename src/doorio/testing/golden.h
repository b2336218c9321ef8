// Whole outputs compared with their golden files in tests/golden/, byte for
// byte: a bulletin, the help text. UPDATE_GOLDEN=1 writes the file instead,
// to be read as a diff before it is committed.
#pragma once

#include <string>

namespace dialbook {

void ExpectGolden(const std::string& name, const std::string& actual);

}  // namespace dialbook
