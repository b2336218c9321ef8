// The two limits on a remote caller's visit: no key for the inactivity limit
// (--idle), and the time left on the board (DOOR.SYS line 19). Pure: times
// are milliseconds on whatever monotonic clock the caller of this reads.
#pragma once

#include <cstdint>
#include <string_view>

namespace dialbook {

enum class VisitLimit { kNone, kIdle, kTimeUp };

// The one line a caller is told when a limit ends the visit.
std::string_view VisitLimitMessage(VisitLimit limit);

class VisitLimits {
 public:
  // A remote visit starts at `now`. 0 idle minutes turns that limit off; a
  // negative `minutesLeft` means the board set no time limit.
  void Start(int64_t now, int idleMinutes, int minutesLeft);
  // The door starts waiting for the caller's next key.
  void WaitStarted(int64_t now) { waitStart_ = now; }

  // The limit reached at `now`, the time limit first.
  VisitLimit Reached(int64_t now) const;
  // Milliseconds from `now` until a limit is reached; -1 when none applies.
  int64_t TimeToLimit(int64_t now) const;

 private:
  bool started_ = false;
  int64_t idleMs_ = 0;      // 0: no inactivity limit
  int64_t endTime_ = -1;    // -1: no time limit
  int64_t waitStart_ = 0;
};

}  // namespace dialbook
