/*
 * Drives the limits with hand-picked times instead of a clock, mostly one millisecond before a
 * limit and then exactly on it, and checks the message for each outcome.
 */
#include "doorio/decoders/visit_limits.h"

#include <gtest/gtest.h>

namespace dialbook {
namespace {

constexpr int64_t kMinute = 60 * 1000;

TEST(VisitLimits, IdleCountsFromTheStartOfEachWait) {
  VisitLimits limits;
  limits.Start(0, 10, -1);
  // The wait begins five minutes into the visit, so the idle limit falls at minute 15 and not at
  // minute 10.
  limits.WaitStarted(5 * kMinute);
  EXPECT_EQ(limits.TimeToLimit(5 * kMinute), 10 * kMinute);
  EXPECT_EQ(limits.Reached(15 * kMinute - 1), VisitLimit::kNone);
  EXPECT_EQ(limits.Reached(15 * kMinute), VisitLimit::kIdle);
  limits.WaitStarted(15 * kMinute - 1);  // a key came just in time
  EXPECT_EQ(limits.Reached(15 * kMinute), VisitLimit::kNone);
  // The last wait began 1 ms before minute 15 and runs out 1 ms before minute 25, which is 5
  // minutes less 1 ms from here.
  EXPECT_EQ(limits.TimeToLimit(20 * kMinute), 5 * kMinute - 1);
}

TEST(VisitLimits, TimeLeftCountsFromTheStartOfTheVisit) {
  VisitLimits limits;
  limits.Start(1000, 10, 3);
  limits.WaitStarted(1000 + 2 * kMinute);
  EXPECT_EQ(limits.TimeToLimit(1000 + 2 * kMinute), kMinute);  // nearer than idle
  EXPECT_EQ(limits.Reached(1000 + 3 * kMinute - 1), VisitLimit::kNone);
  EXPECT_EQ(limits.Reached(1000 + 3 * kMinute), VisitLimit::kTimeUp);
  // Both at once: the time limit is the one the caller is told.
  limits.WaitStarted(1000 - 7 * kMinute);
  // The wait was moved to seven minutes before the visit, so its ten idle minutes also end at
  // minute 3.
  EXPECT_EQ(limits.Reached(1000 + 3 * kMinute), VisitLimit::kTimeUp);
  EXPECT_EQ(limits.TimeToLimit(1000 + 4 * kMinute), 0);
}

TEST(VisitLimits, LimitsThatAreOff) {
  struct Row {
    const char* name;
    bool started;
    int idleMinutes;
    int minutesLeft;
  };
  const Row rows[] = {
      {"local visit: never started", false, 10, 5},
      {"idle 0, no time limit", true, 0, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    VisitLimits limits;
    if (row.started) limits.Start(0, row.idleMinutes, row.minutesLeft);
    // Minute 1000 is past both values of the first row, so that row passes only because Start was
    // not called.
    EXPECT_EQ(limits.TimeToLimit(1000 * kMinute), -1);
    EXPECT_EQ(limits.Reached(1000 * kMinute), VisitLimit::kNone);
  }
  VisitLimits timeOnly;
  timeOnly.Start(0, 0, 1);
  EXPECT_EQ(timeOnly.TimeToLimit(0), kMinute);
  EXPECT_EQ(timeOnly.Reached(kMinute), VisitLimit::kTimeUp);
}

TEST(VisitLimitMessage, OneLineEach) {
  EXPECT_EQ(VisitLimitMessage(VisitLimit::kIdle), "Inactivity time-out.");
  EXPECT_EQ(VisitLimitMessage(VisitLimit::kTimeUp), "Time limit reached.");
  EXPECT_EQ(VisitLimitMessage(VisitLimit::kNone), "");
}

}  // namespace
}  // namespace dialbook
