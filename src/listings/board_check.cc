/*
 * Keeps the outcome of a board's checks as date strings in its listing record, an empty string
 * meaning no such day, and reads them back as a phrase or as a length of silence counted in days.
 */
#include "listings/board_check.h"

#include "listings/listing_dates.h"

namespace dialbook {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's
// days_from_civil).
long DayNumber(std::string_view date) {
  // Digits are read unchecked at fixed places, so the date must already have passed IsListingDate.
  const auto number = [&](std::size_t at, std::size_t size) {
    long value = 0;
    for (std::size_t i = at; i < at + size; ++i) value = value * 10 + (date[i] - '0');
    return value;
  };
  long year = number(0, 4);
  const long month = number(5, 2);
  const long day = number(8, 2);
  year -= month <= 2 ? 1 : 0;
  const long era = (year >= 0 ? year : year - 399) / 400;
  const long yearOfEra = year - era * 400;
  // Years run from March here, which puts the leap day last: 2000-03-01 gives 0 and 2000-02-29
  // gives 365.
  const long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

}  // namespace

void RecordCheck(ListingRecord& record, bool answered, const std::string& today) {
  record.checked = today;
  if (answered) {
    record.answered = today;
    record.silent.clear();
  } else if (record.silent.empty()) {
    // Reached only when no silence is running, so repeated failures keep the first silent day.
    record.silent = today;
  }
}

std::string CheckText(const ListingRecord& record) {
  // Silence is tested first because a failed check leaves the older answered day in the record.
  if (!record.silent.empty()) return "silent since " + record.silent;
  if (!record.answered.empty()) return "answered on " + record.answered;
  return "";
}

long DaysBetween(std::string_view from, std::string_view to) {
  if (!IsListingDate(from) || !IsListingDate(to)) return 0;
  return DayNumber(to) - DayNumber(from);
}

bool SilentFor(const ListingRecord& record, int days, std::string_view today) {
  return days > 0 && IsListingDate(record.silent) && DaysBetween(record.silent, today) >= days;
}

}  // namespace dialbook
