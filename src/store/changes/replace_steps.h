// The change that brings in other boards' listings (--net-import), as one
// journalled plan: each new file already whole under its own name and
// renamed into place, the files no longer counted erased, and Temp.Idx put
// in the place of Users.Idx. Every step can be run again from wherever the
// steps stand, by the command that began them or by the next door.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doorio/file_system.h"
#include "store/changes/delete_steps.h"

namespace dialbook {

// What the sharing keeps of other boards (their keys, when each was last
// heard, the ids they deleted): replaced in the same plan as their listings.
inline constexpr const char* kOriginsFileName = "Origins.dbk";

struct ReplacePlan {
  std::vector<std::pair<std::string, std::string>> renames;  // staged name, name it takes
  std::vector<std::string> erased;                             // after the renames
};

// The kReplacePlan payload ("R staged target" and "E name" lines), and back.
std::string EncodeReplacePlan(const ReplacePlan& plan);
std::optional<ReplacePlan> DecodeReplacePlan(std::string_view payload);

// The renames (of every staged file still there), the erasures, then
// Temp.Idx (when there is one), each flushed.
StepFailure RunReplaceSteps(FileSystem& files, const ReplacePlan& plan);

}  // namespace dialbook
