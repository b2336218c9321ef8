// What --verify found of a board, kept with its listing ("Answered:",
// "Checked:", "Silent:"; listing_files.h), as View and the outputs say it:
// "answered on DATE" or "silent since DATE". A board never checked says
// nothing. Boards silent for long can be hidden from callers (never deleted).
#pragma once

#include <string>
#include <string_view>

#include "listings/listing_record.h"

namespace dialbook {

// One check's result on day `today` (UTC YYYY-MM-DD).
void RecordCheck(ListingRecord& record, bool answered, const std::string& today);

// "answered on 2027-01-02", "silent since 2026-12-20", or "" for a board
// never checked.
std::string CheckText(const ListingRecord& record);

// Whether the board has been silent for at least `days` days by `today`: it
// was found silent on a day that many days back or more, and has not
// answered since.
bool SilentFor(const ListingRecord& record, int days, std::string_view today);

// Whole days from `from` to `to` (both YYYY-MM-DD); nothing makes sense of
// a date that is not one, which gives 0.
long DaysBetween(std::string_view from, std::string_view to);

}  // namespace dialbook
