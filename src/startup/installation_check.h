// dialbook --check: reads an installation as the door would (Dbk.cfg, the
// drop-file path, the display files, Users.Idx and every listing file it
// counts) and names each problem in one line, without changing anything.
#pragma once

#include <chrono>

#include "doorio/environment.h"
#include "doorio/text_out.h"
#include "startup/door.h"

namespace dialbook {

// --check while another node's change goes on longer than it waits: the
// files are half changed, so nothing is checked. EX_TEMPFAIL of sysexits.h.
inline constexpr int kExitChangeUnderWay = 75;

// How long --check waits for another node's change.
inline constexpr std::chrono::milliseconds kCheckLockWait{2000};

// Writes one line per problem, then a summary line. Returns 0 when all is
// well, 1 otherwise; kExitChangeUnderWay, with one line, when another node's
// change holds the lock for longer than `lockWait`.
// The files are read, and the wait is measured, through `environment`.
int CheckInstallation(Environment& environment, const DoorOptions& options, TextOut& out,
                      std::chrono::milliseconds lockWait = kCheckLockWait);

// --check --as USER: the same check in a child that has become USER (its
// groups too), so that what the board's user cannot read or write is named
// even when root runs the check. Only root may; 64 with one line otherwise,
// or for a user the system does not know.
int CheckInstallationAs(Environment& environment, const DoorOptions& options, TextOut& out);

}  // namespace dialbook
