// Delete's file steps: the deleted listing's file goes, the caller's later
// listings move down one number, and Temp.Idx takes the place of Users.Idx.
// The moves go in two rounds, each flushed before the next depends on it:
// every later listing is first renamed to a moving name of its own, then
// from there to its new number. A power cut at any point leaves each
// listing under its old name, its moving name or its new name, so the
// steps can be run again from wherever they stand, by the door that began
// them or by the next one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doorio/file_system.h"
#include "store/changes/change_journal.h"

namespace dialbook {

struct DeletePlan {
  std::string record;  // the record number in the listing files' names
  int choice = 0;      // the listing deleted
  int count = 0;       // the caller's listing count before the change
};

// The kDeletePlan record's payload, and back (nothing when it is not one).
std::string EncodeDeletePlan(const DeletePlan& plan);
std::optional<DeletePlan> DecodeDeletePlan(std::string_view payload);

// The name listing `n` + 1 has on its way to number `n`.
std::string MovingName(const std::string& record, int n);

// A failed call: what it was, on which file, and the errno.
struct StepFailure {
  int error = 0;
  std::string call;
  std::string file;
};

// Runs the steps from wherever they stand. `moved`: the journal already
// records that the first round is done. `journal` gets kDeleteMoved when the
// first round is done. Every call is checked; the first failure stops the
// steps and is returned (error 0 when all went well).
StepFailure RunDeleteSteps(ChangeJournal& journal, const DeletePlan& plan, bool moved);

// The moves of Delete for one owner's listings `removed` (rising, distinct,
// 1 to `count`) at once, as --remove takes several out in one change: every
// later listing moves down past the ones removed, in the same two rounds
// (its kDeleteMoved record carrying `movedTag`), and the removed files that
// no listing moves over are erased. Temp.Idx is not touched.
StepFailure RunDeleteMoves(ChangeJournal& journal, const std::string& record,
                           const std::vector<int>& removed, int count, bool moved,
                           std::string_view movedTag);

// The listing files the moves would need that are not there, as a name
// ("" when all are): each later listing, under its old name or, once
// moved, under its moving name.
std::string MissingForMoves(FileSystem& files, const std::string& record,
                            const std::vector<int>& removed, int count);

// Temp.Idx, once the listing files stand as it counts them, put in the
// place of Users.Idx (when it is still there), and the directory flushed.
StepFailure PlaceNewIndex(FileSystem& files);

// With the plan not yet journaled: the first listing the steps would need
// that is not there, or "" when all are.
std::string MissingForDelete(FileSystem& files, const DeletePlan& plan);

}  // namespace dialbook
