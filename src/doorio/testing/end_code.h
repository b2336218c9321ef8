// Tests of checked failures: the exit code a piece of the door ends the
// program with.
#pragma once

#include <functional>

#include "doorio/program_end.h"

namespace dialbook {

// The exit code the program ends with, or -1 when it runs through.
inline int EndCode(const std::function<void()>& run) {
  try {
    run();
  } catch (const ProgramEnded& ended) {
    return ended.exitCode;
  }
  return -1;
}

}  // namespace dialbook
