// Display files: the welcome, menu and form screens, text or ANSI art sent to
// the caller line by line.
#pragma once

#include <string>

#include "doorio/door_context.h"
#include "doorio/platform.h"

namespace dialbook {

// Sends each line with DoorWriteLn. Opening and reading are checked.
void ShowDisplayFile(Platform& platform, const DoorContext& context, const std::string& name);

// The same, but a file that cannot be opened or read shows nothing.
void ShowDisplayFileUnchecked(Platform& platform, const DoorContext& context,
                              const std::string& name);

}  // namespace dialbook
