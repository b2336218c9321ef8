// A wait that blocks in one system call (flock on a lock another node holds)
// and still keeps its clock: while WakeTicks lives, this thread is sent a
// signal every period, which ends the blocked call with EINTR, so the waiter
// can look at its time limit, the caller's line and the end signals, and
// block again. The lock is never polled: the kernel hands it over the moment
// its holder lets go.
#pragma once

#include <chrono>

namespace dialbook {

class WakeTicks {
 public:
  // Starts the ticks; without a timer (none left to make) there are none and
  // the wait blocks until the lock comes free or a signal to end arrives.
  explicit WakeTicks(std::chrono::milliseconds period);
  // Stops them and takes away a tick still pending, so no later call of the
  // door is woken by one.
  ~WakeTicks();
  WakeTicks(const WakeTicks&) = delete;
  WakeTicks& operator=(const WakeTicks&) = delete;

  bool running() const { return running_; }

 private:
  void* timer_ = nullptr;
  bool running_ = false;
  bool wasBlocked_ = false;
};

}  // namespace dialbook
