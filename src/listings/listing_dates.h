// A listing's dates, "Created:" and "Updated:": the day in UTC as
// YYYY-MM-DD, which sorts as it reads and means the same on every board.
#pragma once

#include <string>
#include <string_view>

namespace dialbook {

// Today in UTC.
std::string TodayUtc();

// Whether `text` is a day as the door writes them: YYYY-MM-DD, a real date.
bool IsListingDate(std::string_view text);

// For tests: TodayUtc() gives `day` while the object lives.
class ScopedToday {
 public:
  explicit ScopedToday(std::string day);
  ~ScopedToday();
  ScopedToday(const ScopedToday&) = delete;
  ScopedToday& operator=(const ScopedToday&) = delete;

 private:
  std::string previous_;
};

}  // namespace dialbook
