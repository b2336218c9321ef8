// The number picker of Edit, Delete and View: the names of listings shown,
// 40 to a page in two columns of 20 or as plain lines, and a number asked
// for. How the three differ (what each showing opens with, how a listing is
// numbered, where the question goes, what a wrong answer does) is a
// PickerStyle; the answer is at most kAnswerWidth characters in each.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "doorio/door_context.h"
#include "doorio/platform.h"
#include "doorio/screen_codes.h"
#include "listings/listing_record.h"

namespace dialbook {

inline constexpr int kPageSlots = 40;
// The most characters a caller types for a listing's number.
inline constexpr int kAnswerWidth = 5;

// Where View asks for a number: below the two columns.
inline const std::string kPickerPrompt = CursorTo(22, 1);

// "n. name", with one leading space when n is below 10.
inline std::string PickerLabel(int n, const std::string& name) {
  return (n < 10 ? " " : "") + std::to_string(n) + ". " + name;
}

// Slots 1 to 20 run down column 1, 21 to 40 down column 40, from `firstRow`.
inline std::string SlotPosition(int slot, int firstRow = 1) {
  return slot <= 20 ? CursorTo(firstRow + slot - 1, 1) : CursorTo(firstRow + slot - 21, 40);
}

struct PickerStyle {
  bool clears = false;      // each showing starts on a clear screen
  bool yellowLine = false;  // each showing starts with a line in yellow
  // Names at the slots of pages of 40, the caller's Enter showing the next;
  // otherwise every name on a line of its own.
  bool paged = false;
  // Numbers count from 1 on each page (View); otherwise a listing's number
  // is its place among all (Edit, Delete).
  bool numberedOnPage = false;
  // Where the question goes; empty: below a line holding one space.
  std::string askAt{};
  const char* askPage = "";  // after a full page
  const char* askLast = "";  // after the last name
  // A page's answer out of the page asks again (View); otherwise it is the
  // number taken, checked as the last question's (Edit).
  bool pageAsksAgain = false;
  // The last question wants a whole number (View, Delete); otherwise what
  // the answer reads as, "abc" being 0 (Edit).
  bool lastWantsNumber = false;
  // A wrong last answer asks again (View); otherwise the names are shown
  // again from the first (Edit, Delete).
  bool lastAsksAgain = false;
  // View with search: the names start at this row, below a line saying what
  // is shown, which `pageTop` writes after the clear of every next page.
  int firstRow = 1;
  std::string pageTop{};
  // An answer this takes (returns true for) ends the pick with nothing, as
  // 0 does: View's search and order keys.
  std::function<bool(const std::string& answer)> takesAnswer{};
};

// Edit: the caller's own listings, a page of 40 at a time on a clear screen,
// numbered among all; a wrong answer shows them again.
inline const PickerStyle kEditPicker{
    .clears = true,
    .yellowLine = true,
    .paged = true,
    .askPage = "Enter Number of BBS to Change (0 quits/Enter Next Page): ",
    .askLast = "Enter Number of BBS to Change (0 quits): ",
};

// Delete: the caller's own listings on lines of their own, a whole number
// asked for after the last; a wrong answer shows them again.
inline const PickerStyle kDeletePicker{
    .yellowLine = true,
    .askLast = "Enter Number of BBS to Delete (0 quits):  ",
    .lastWantsNumber = true,
};

// View: everyone's listings, numbered on each page, the question below the
// two columns; a wrong answer asks again.
inline const PickerStyle kViewPicker{
    .paged = true,
    .numberedOnPage = true,
    .askAt = kPickerPrompt,
    .askPage = "Enter Number of BBS to View (0 quits/Enter Next Page): ",
    .askLast = "Enter Number of BBS to View (0 quits): ",
    .pageAsksAgain = true,
    .lastWantsNumber = true,
    .lastAsksAgain = true,
};

// The name of the listing numbered `n` (from 1, asked for in order from 1
// on each showing) in `name`; false when there is none.
using PickerName = std::function<bool(int n, std::string& name)>;

// The number of the listing picked among all shown, from 1; nothing when the
// caller answers 0. `count` is how many there are when they are numbered
// among all; with numbers on each page the names end where `nameOf` says.
std::optional<int> PickListing(Platform& platform, const DoorContext& context,
                               const PickerStyle& style, int count, const PickerName& nameOf);

// What Edit and Delete wait for after telling a caller there is nothing to
// pick: any key, or Return.
enum class LeaveKey { kAny, kReturn };

// The caller's own index entry when it holds a listing (a count of 1 or
// more). Otherwise nothing, once the caller has been told the index cannot
// be read, or that they have no entries and has pressed `leave`.
std::optional<IndexEntry> OwnEntryToPick(Platform& platform, const DoorContext& context,
                                         LeaveKey leave);

}  // namespace dialbook
