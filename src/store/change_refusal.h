// The refusals of a change that would cost another entry a listing, or
// rewrite an index the door cannot read: one red line of the door's own for
// the caller, then any key (RefuseChange). Refused before the change starts,
// so nothing is written.
#pragma once

#include <string>

#include "doorio/door_context.h"
#include "doorio/platform.h"

namespace dialbook {

// Another entry of the index names its listing files with the caller's
// record number: writing or moving them would cost that entry a listing.
inline constexpr const char* kRecordTakenRefusal = "Your record number is taken; ask the sysop.";

// When `problem` (IndexProblem()) names an entry of Users.Idx that the door
// cannot read: the line goes to the local screen and standard error, the
// caller is refused, and true is returned. The index is never rewritten on
// a guess. Called without the change lock held, since it waits for a key.
bool RefuseUnreadableIndex(Platform& platform, const DoorContext& context,
                           const std::string& problem);

}  // namespace dialbook
