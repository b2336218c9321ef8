// What the pickers of Edit, Delete and View share: how a listing's number and
// name are labelled, and where a name goes in the two columns of 20.
#pragma once

#include <string>

#include "doorio/screen_codes.h"

namespace dialbook {

inline constexpr int kPageSlots = 40;

// Where View asks for a number: below the two columns.
inline const std::string kPickerPrompt = CursorTo(22, 1);

// Edit's and Delete's answer when the caller has no listing to pick.
inline constexpr const char* kNoEntries = "You Have No Entries In The BBS List!";

// "n. name", with one leading space when n is below 10.
inline std::string PickerLabel(int n, const std::string& name) {
  return (n < 10 ? " " : "") + std::to_string(n) + ". " + name;
}

// Slots 1 to 20 run down column 1, 21 to 40 down column 40.
inline std::string SlotPosition(int slot) {
  return slot <= 20 ? CursorTo(slot, 1) : CursorTo(slot - 20, 40);
}

}  // namespace dialbook
