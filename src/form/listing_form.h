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

}  // namespace dialbook
