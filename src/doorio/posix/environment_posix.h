// The environment of the real door: the monotonic clock, and the signals to
// end that the Linux layer's handlers note.
#pragma once

#include "doorio/environment.h"

namespace dialbook {

class PosixEnvironment : public Environment {
 public:
  std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::now(); }
  bool EndRequested() override;
};

}  // namespace dialbook
