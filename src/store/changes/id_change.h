// Ids for the listings written before the door gave them: the first change
// of the store (or --rebuild) gives every counted listing without an "Id:"
// line a new one, as one journalled change of its own before its own work.
// Each listing's new file is written whole under a name of its own, the
// plan journalled, and then each renamed over the old, so a power cut
// leaves every listing old or with its id, and recovery finishes the rest.
// It also gathers the ids in use, which a new id is checked against.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bulletins/rendered_cache.h"
#include "doorio/platform.h"
#include "listings/stable_id.h"
#include "store/changes/add_steps.h"
#include "store/changes/delete_steps.h"

namespace dialbook {

struct IdsInUse {
  StableIdSet ids;  // every id the counted listings hold
  int given = 0;              // how many listings this change gave one
  StepFailure failure;        // error 0 when all went well
};

// With the change lock held, after recovery, and only when the store is to
// change anyway. A listing file that cannot be read is left as it is. A
// failure to write a new file ends the program (checked); any other failed
// call is returned, the store then wholly old (before the plan is
// journalled) or finished by the next door.
// With `seen`, what was found of each listing, for the walk at the change's
// end.
// Without `keepIds`, the ids are gathered only when some listing is to be
// given one (a change that makes no new id holds none of them).
IdsInUse GiveIdsToOldListings(Platform& platform, ListingsSeen* seen = nullptr,
                              bool keepIds = true);

// The kIdsPlan record's payload: each listing's new file and the name it
// takes, as Add's plans are written, and back.
std::string EncodeIdsPlan(const std::vector<AddPlan>& plans);
std::optional<std::vector<AddPlan>> DecodeIdsPlan(std::string_view payload);

// Each new file that is still there renamed over its listing, and the
// directories flushed. Safe to run again from wherever they stand.
StepFailure RunIdSteps(FileSystem& files, const std::vector<AddPlan>& plans);

}  // namespace dialbook
