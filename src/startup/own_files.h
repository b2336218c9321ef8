// The files the door keeps (configuration, index, listings, screens,
// bulletins, journal, lock), found by what they are, not by their names: a
// path from the command line that is one of them must never be written to.
#pragma once

#include <string>

#include "doorio/door_context.h"
#include "doorio/file_system.h"

namespace dialbook {

// Which of the door's own files `path` is (the same file, also through
// another directory or a link, or a name the door would create there), as
// the door names it; "" when it is none of them. Run in the installation
// directory with the configuration loaded.
std::string OwnFileAt(FileSystem& files, const std::string& path, const DoorConfig& config);

}  // namespace dialbook
