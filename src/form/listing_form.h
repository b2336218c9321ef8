// The listing form: paints the working listing's values over the form's
// display file with cursor and colour sequences, and reads them item by item
// in one of three modes.
#pragma once

#include <string>

#include "doorio/door_context.h"
#include "doorio/platform.h"
#include "doorio/screen_codes.h"
#include "listings/listing_record.h"

namespace dialbook {

// Display shows the values; Enter empties each value and asks for it; Change
// asks and keeps the old value when the answer is empty.
enum class FieldMode { Display = 0, Enter = 1, Change = 2 };

// The cursor sequence for a form cell. Columns are those of the add screen;
// the edit screen (Display and Change) is laid out two columns further right.
std::string FieldPosition(FieldMode mode, int row, int col);

// The row below the form where Add and Edit ask their question.
inline constexpr int kFormPromptRow = 13;
inline const std::string kFormPrompt = CursorTo(kFormPromptRow, 1);

// Shows or edits form item `key` (1 to 8) of the working record; any other
// key does nothing.
void EditItem(Platform& platform, const DoorContext& context, ListingRecord& record, int key,
              FieldMode mode);

// Items 1 to 8 in order.
void ShowForm(Platform& platform, const DoorContext& context, ListingRecord& record,
              FieldMode mode);

// The form's second screen, with `[listings] addresses = yes`: its labels
// come from this display file, and items 9 to 12 (telnet, SSH, web, the
// software) are painted over it as the first screen's text items are.
inline constexpr const char* kAddressFormFile = "Address.ans";
inline constexpr int kFirstAddressItem = 9;
inline constexpr int kLastAddressItem = 12;
// The row below the second screen's items where a value the form refuses
// is told.
inline constexpr int kAddressMessageRow = 7;

// Items 9 to 12 in order. In Enter and Change mode each value is checked as
// it is typed: one that the checks refuse is told in the red message line
// and asked for again, empty (which is always allowed).
void ShowAddressForm(Platform& platform, const DoorContext& context, ListingRecord& record,
                     FieldMode mode);

}  // namespace dialbook
