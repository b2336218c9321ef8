// dialbook --check: reads an installation as the door would (Dbk.cfg, the
// drop-file path, the display files, Users.Idx and every listing file it
// counts) and names each problem in one line, without changing anything.
#pragma once

#include <ostream>

#include "startup/door.h"

namespace dialbook {

// Writes one line per problem, then a summary line. Returns 0 when all is
// well, 1 otherwise.
int CheckInstallation(const DoorOptions& options, std::ostream& out);

}  // namespace dialbook
