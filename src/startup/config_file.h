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
// The start's read: a failure ends the program, as StopAtStart says.
void LoadConfig(Platform& platform, DoorConfig& config);

// Ends a start that cannot go on without `file`: the one-line report on the
// screen, as any failed read gives it, and for the host's log the file's
// full path and, where there is one, what to do next ("File error 2:
// Dbk.cfg" alone leaves the sysop guessing where the door looked).
[[noreturn]] void StopAtStart(Platform& platform, int error, const std::string& file,
                              std::string_view remedy);

// dropFileDir followed by "/Door.sys".
std::string DropFilePath(const DoorConfig& config);

}  // namespace dialbook
