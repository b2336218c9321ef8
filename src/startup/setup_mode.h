// Set-up mode (/C): the sysop types the five configuration values at the
// local keyboard over Cfig.ans, and they are written to dbk.cfg.
#pragma once

#include "doorio/door_context.h"
#include "doorio/platform.h"

namespace dialbook {

void RunSetup(Platform& platform, DoorConfig& config);

}  // namespace dialbook
