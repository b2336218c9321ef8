// Whether the user the door runs as can change the list here at all, found
// once at start: where the installation belongs to another user, the sysop
// and the caller hear so before anyone types a whole listing.
#pragma once

#include <string>

#include "doorio/door_context.h"
#include "doorio/file_system.h"

namespace dialbook {

// "" when a change can be made; otherwise the first reason, in one line:
// the installation directory (every change renames its files there), the
// lock, the index, and the directories the two bulletins and the outputs of
// Dialbook.ini are renamed into, as this user may use them.
std::string ChangeAbilityProblem(FileSystem& files, const DoorConfig& config);
// The same for the installation itself: its directory, the lock, the index.
std::string StoreAbilityProblem(FileSystem& files);

// The name of the user the door runs as ("uid N" without one).
std::string DoorUserName();

}  // namespace dialbook
