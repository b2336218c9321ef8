// --remove and --import as one journalled change each: the plans the
// journal holds for them and their file steps, which are Delete's moves and
// Add's renames for several listings at once, with Temp.Idx put in place
// once at the end. Safe to run again from wherever they stand, by the
// command that began them or by the next door.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "doorio/file_system.h"
#include "listings/import_owners.h"
#include "store/changes/add_steps.h"
#include "store/changes/change_journal.h"
#include "store/changes/delete_steps.h"

namespace dialbook {

// One owner's listings that --remove takes out.
struct RemovedListings {
  std::string record;        // the record number in the listing files' names
  std::vector<int> removed;  // rising, distinct, 1 to `count`
  int count = 0;             // the owner's listing count before the change
};

struct RemovePlan {
  std::vector<RemovedListings> owners;  // each record once
};

// The kRemovePlan record's payload ("record count n,n,...", a line each),
// and back (nothing when it is not one).
std::string EncodeRemovePlan(const RemovePlan& plan);
std::optional<RemovePlan> DecodeRemovePlan(std::string_view payload);

// Each owner's moves, then Temp.Idx. `moved` holds the records whose first
// round the journal already records (their kDeleteMoved records' payloads).
StepFailure RunRemoveSteps(ChangeJournal& journal, const RemovePlan& plan,
                           const std::set<std::string>& moved);

// The first listing file the steps need that is not there, or "".
std::string MissingForRemove(FileSystem& files, const RemovePlan& plan,
                             const std::set<std::string>& moved);

// The kImportPlan record's payload (Add's plans, one after the other), and
// back: the plan of a door before the one below, finished as it was written.
std::string EncodeImportPlan(const std::vector<AddPlan>& plans);
std::optional<std::vector<AddPlan>> DecodeImportPlan(std::string_view payload);

// --import's plan: each owner's new listing numbers, and each listing
// rewritten from a later version, whose files are written under a staged
// name each (below), so that a plan for any number of new listings costs a
// line per owner. The kImportRanges record's payload ("record first last",
// a line each), and whether a payload is one (records the door names files
// with, numbers from 1 and in order, none beyond 32767). It is read line by
// line, never held as a list.
void AppendImportRange(std::string& payload, const NewListings& listings);
bool ValidImportRanges(std::string_view payload);
// Each line of a plan that ValidImportRanges passed, in order.
void EachImportRange(std::string_view payload, const std::function<void(const NewListings&)>& each);

// Where --import writes a new listing before the plan puts it in place: the
// listing's name with the door's staged mark ("U57-3.BBS.new-import").
std::string ImportStagedName(const std::string& record, int number);

// Each staged listing of a valid plan that is still there renamed into
// place, then Temp.Idx.
StepFailure RunImportSteps(FileSystem& files, std::string_view plan);

}  // namespace dialbook
