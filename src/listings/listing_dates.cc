/*
 * Gives the current UTC day and checks stored dates; a day held in one shared string, set by
 * ScopedToday, takes the place of the clock while it is not empty.
 */
#include "listings/listing_dates.h"

#include <ctime>

namespace dialbook {
namespace {

// Allocated once and never deleted, so no destructor at program exit can leave a late caller with
// a dead string.
std::string& FixedDay() {
  static auto* day = new std::string;
  return *day;
}

// The caller must have checked that every character is a digit.
int Digits(std::string_view text) {
  int value = 0;
  for (char ch : text) value = value * 10 + (ch - '0');
  return value;
}

}  // namespace

std::string TodayUtc() {
  if (!FixedDay().empty()) return FixedDay();
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
  return text;
}

bool IsListingDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  const int year = Digits(text.substr(0, 4));
  const int month = Digits(text.substr(5, 2));
  const int day = Digits(text.substr(8, 2));
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is tested first, since it indexes kDays.
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // 2024-02-29 passes; 1900-02-29 does not, as 1900 divides by 100 but not by 400.
  return !(month == 2 && day == 29 && !leap);
}

// Keeping the earlier day lets these objects nest: each puts back what it found.
ScopedToday::ScopedToday(std::string day) : previous_(std::move(FixedDay())) {
  FixedDay() = std::move(day);
}

ScopedToday::~ScopedToday() { FixedDay() = std::move(previous_); }

}  // namespace dialbook
