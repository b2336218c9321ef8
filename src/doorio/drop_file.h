// The DOOR.SYS drop file that the board leaves for the door: the port (local
// or remote), the caller's name, graphics mode and record number.
#pragma once

#include <string>

#include "doorio/door_context.h"
#include "doorio/platform.h"

namespace dialbook {

// Fills localMode, commPort, callerName, ansiGraphics and callerRecord from
// lines 1, 10, 20 and 26. Opening and reading are checked.
void ReadDropFile(Platform& platform, const std::string& path, DoorContext& context);

}  // namespace dialbook
