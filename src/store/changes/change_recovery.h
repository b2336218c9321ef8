// Recovery: with the change lock held, the change a killed or failed door
// left in its journal is finished (its plan was journaled) or undone (it
// was not), the door's own scrap is removed (Temp.Idx, half-written
// listing files and bulletins), and the bulletins are rebuilt. A recovery
// that cannot finish never ends the visit: it says why, and the list is
// not changed until it succeeds.
#pragma once

#include <optional>
#include <string>

#include "doorio/door_context.h"
#include "doorio/platform.h"

namespace dialbook {

struct Recovery {
  bool ok = true;
  std::string reason;  // one line for the sysop: what is wrong, what to do
};

// With the lock held. Does nothing when there is no journal and no Temp.Idx.
Recovery RecoverChange(Platform& platform, const DoorConfig& config);

// At start: recovers only when the lock is free at once (a lock held means
// a live change on another node). A failure is reported on the local
// screen and standard error; the visit goes on.
void RecoverAtStart(Platform& platform, const DoorConfig& config);

// What --check says of a journal or a lock file, without changing
// anything: nothing when there is no journal and the lock file is sound.
struct JournalNote {
  bool problem = false;  // the sysop must act; otherwise the next visit mends it
  std::string line;
};
std::optional<JournalNote> InspectChangeFiles(FileSystem& files);

}  // namespace dialbook
