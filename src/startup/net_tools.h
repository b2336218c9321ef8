// The sharing's commands: --net-keygen makes the board's key; --net-export
// and --net-import post and apply the echo area's messages under the change
// lock; --net-dump prints every listing of every board in one canonical
// order, the same on every board once they agree.
#pragma once

#include "doorio/door_context.h"
#include "doorio/platform.h"
#include "doorio/text_out.h"
#include "startup/sysop_tools.h"

namespace dialbook {

// In the installation directory. Ends the program on a fault.
void NetKeygen(Platform& platform, TextOut& out);

// With the change lock held and the list recovered.
void RunNetTool(Platform& platform, const SysopTool& tool, const DoorConfig& config,
                TextOut& out);

}  // namespace dialbook
