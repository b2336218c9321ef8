// Whether a journaled plan changes only the listings of the entries it
// changes: each listing it renames, creates or erases is one that the new
// index (Temp.Idx, or Users.Idx once it is in place) and the old one give
// the entries, as the change that wrote the plan gave them. A plan in the
// door's own form that does not fit (written by hand or by another program)
// could move one caller's listing onto another's name; recovery takes it
// for damage and touches nothing it names.
#pragma once

#include <string>

#include "doorio/file_system.h"
#include "store/changes/journal_format.h"

namespace dialbook {

struct PlanFit {
  std::string mismatch;  // what does not fit, for the sysop; "" when all does
  int error = 0;         // an index could not be read (errno): `file` names it
  std::string file;
};

// `plan` is the plan record a journal holds, every name in it already one of
// the door's own in the door's form. Reads Users.Idx and Temp.Idx.
PlanFit CheckPlanListings(FileSystem& files, const JournalRecord& plan);

}  // namespace dialbook
