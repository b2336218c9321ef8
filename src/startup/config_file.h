// Dbk.cfg: the five configuration values, one per line, that set-up mode
// writes and every start loads.
#pragma once

#include "doorio/door_context.h"
#include "doorio/platform.h"

namespace dialbook {

// Reads lines 1 to 5 of Dbk.cfg (checked) and derives dropFilePath.
void LoadConfig(Platform& platform, DoorConfig& config);

// dropFileDir followed by "/Door.sys".
std::string DropFilePath(const DoorConfig& config);

}  // namespace dialbook
