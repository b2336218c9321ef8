/*
 * Takes one record through a run of checks, comparing its text and dates after each, then tries
 * SilentFor on both sides of its threshold and DaysBetween across month and year ends.
 */
#include "listings/board_check.h"

#include <gtest/gtest.h>

namespace dialbook {
namespace {

TEST(RecordCheck, AnsweredAndSilentDaysAsChecksFindThem) {
  // Each row: a check's result and day, and what the listing then says.
  const struct {
    bool answered;
    const char* day;
    const char* text;
    const char* checked;
  } checks[] = {
      {false, "2026-12-01", "silent since 2026-12-01", "2026-12-01"},
      {false, "2026-12-08", "silent since 2026-12-01", "2026-12-08"},  // still the first
      {true, "2026-12-15", "answered on 2026-12-15", "2026-12-15"},
      {true, "2026-12-22", "answered on 2026-12-22", "2026-12-22"},
      {false, "2026-12-29", "silent since 2026-12-29", "2026-12-29"},
  };
  // The same record goes through every row, so the order of the rows matters: each text depends on
  // the checks before it.
  ListingRecord record;
  EXPECT_EQ(CheckText(record), "");
  for (const auto& check : checks) {
    SCOPED_TRACE(check.day);
    RecordCheck(record, check.answered, check.day);
    EXPECT_EQ(CheckText(record), check.text);
    EXPECT_EQ(record.checked, check.checked);
  }
  // The last silent check leaves the earlier answered day stored, though CheckText no longer shows
  // it.
  EXPECT_EQ(record.answered, "2026-12-22");
}

TEST(SilentFor, DaysFromTheFirstSilentCheck) {
  ListingRecord record;
  record.silent = "2026-12-29";
  // 2026-12-29 to 2027-01-01 is 3 days, so 3 matches and 4 does not; a threshold of 0 never
  // matches, however long the silence.
  const struct {
    int days;
    const char* today;
    bool silent;
  } rows[] = {
      {3, "2027-01-01", true},  {4, "2027-01-01", false}, {0, "2027-12-31", false},
      {365, "2027-12-29", true}, {366, "2027-12-29", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.days) + " " + row.today);
    EXPECT_EQ(SilentFor(record, row.days, row.today), row.silent);
  }
  record.silent.clear();
  record.answered = "2020-01-01";
  EXPECT_FALSE(SilentFor(record, 1, "2027-01-01"));  // it answered when last checked
  // 2024 has a 29 February, which makes this 2 days and not 1.
  EXPECT_EQ(DaysBetween("2024-02-28", "2024-03-01"), 2);
  EXPECT_EQ(DaysBetween("1999-12-31", "2000-01-01"), 1);
  EXPECT_EQ(DaysBetween("not a day", "2000-01-01"), 0);
}

}  // namespace
}  // namespace dialbook
