// What the pickers of Edit, Delete and View share: how a listing's number and
// name are labelled, and where a name goes in the two columns of 20.
#pragma once

#include <string>

namespace dialbook {

inline constexpr int kPageSlots = 40;

// "n. name", with one leading space when n is below 10.
inline std::string PickerLabel(int n, const std::string& name) {
  return (n < 10 ? " " : "") + std::to_string(n) + ". " + name;
}

// Slots 1 to 20 run down column 1, 21 to 40 down column 40.
inline std::string SlotPosition(int slot) {
  return slot <= 20 ? "\x1b[" + std::to_string(slot) + ";1H"
                    : "\x1b[" + std::to_string(slot - 20) + ";40H";
}

}  // namespace dialbook
