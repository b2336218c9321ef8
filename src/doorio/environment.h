// What the door asks of the machine beside its caller's line and screens: the
// clock its waits read, whether the visit has been asked to end, and the
// notice a change leaves for a failure that ends the program. One is made
// where the platform is (main(), a sysop's command, each test) and reached
// through Platform::Env(), never through process-wide state. The file calls
// are still reached through Files() (doorio/file_system.h).
#pragma once

#include <chrono>
#include <functional>

namespace dialbook {

class Environment {
 public:
  virtual ~Environment() = default;

  // A clock that never steps back: what a wait measures its limits on.
  virtual std::chrono::steady_clock::time_point Now() = 0;
  // Whether a signal has asked the visit to end (a host's hang-up, SIGTERM):
  // asked by the waits that no read or send of the line would end.
  virtual bool EndRequested() = 0;

  // While a change runs, what a checked failure does first: the change tells
  // its caller, in a line of the door's own (ScopedFailureNotice).
  std::function<void()> failureNotice;
};

}  // namespace dialbook
