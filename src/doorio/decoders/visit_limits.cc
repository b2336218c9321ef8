/*
 * Keeps a visit's deadlines as plain numbers and compares them with the time passed in, so no
 * clock is read here. Start has to come first: until then both queries answer that no limit
 * applies.
 */
#include "doorio/decoders/visit_limits.h"

#include <algorithm>

namespace dialbook {
namespace {

constexpr int64_t kMinuteMs = 60 * 1000;

}  // namespace

std::string_view VisitLimitMessage(VisitLimit limit) {
  switch (limit) {
    case VisitLimit::kIdle: return "Inactivity time-out.";
    case VisitLimit::kTimeUp: return "Time limit reached.";
    case VisitLimit::kNone: break;
  }
  return "";
}

void VisitLimits::Start(int64_t now, int idleMinutes, int minutesLeft) {
  started_ = true;
  idleMs_ = idleMinutes > 0 ? idleMinutes * kMinuteMs : 0;
  // Zero minutes left is a real limit, reached at once; only a negative value becomes -1.
  endTime_ = minutesLeft >= 0 ? now + minutesLeft * kMinuteMs : -1;
  waitStart_ = now;
}

VisitLimit VisitLimits::Reached(int64_t now) const {
  if (!started_) return VisitLimit::kNone;
  if (endTime_ >= 0 && now >= endTime_) return VisitLimit::kTimeUp;
  if (idleMs_ > 0 && now - waitStart_ >= idleMs_) return VisitLimit::kIdle;
  return VisitLimit::kNone;
}

int64_t VisitLimits::TimeToLimit(int64_t now) const {
  if (!started_) return -1;
  int64_t nearest = -1;
  if (endTime_ >= 0) nearest = std::max<int64_t>(0, endTime_ - now);
  if (idleMs_ > 0) {
    // With a wait begun at 0, ten idle minutes and `now` at minute 11, the -60000 is raised to 0,
    // because a negative result means no limit.
    const int64_t idle = std::max<int64_t>(0, waitStart_ + idleMs_ - now);
    nearest = nearest < 0 ? idle : std::min(nearest, idle);
  }
  return nearest;
}

}  // namespace dialbook
