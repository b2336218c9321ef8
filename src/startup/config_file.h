// Dbk.cfg: the five configuration values, one per line, that set-up mode
// writes and every start loads.
#pragma once

#include "doorio/checked.h"
#include "doorio/door_context.h"
#include "doorio/platform.h"

namespace dialbook {

// Reads lines 1 to 5 of Dbk.cfg and derives dropFilePath. 0 or the errno of
// the failed open or read, unless checked, when a failure ends the program.
int ReadConfig(FailurePolicy failures, DoorConfig& config);
// The start's read: checked.
inline void LoadConfig(Platform& platform, DoorConfig& config) {
  (void)ReadConfig(Checked(platform), config);  // a failure has ended the program
}

// dropFileDir followed by "/Door.sys".
std::string DropFilePath(const DoorConfig& config);

}  // namespace dialbook
