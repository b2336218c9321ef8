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

#include "store/change_journal.h"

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

// With the plan not yet journaled: the first listing the steps would need
// that is not there, or "" when all are.
std::string MissingForDelete(const DeletePlan& plan);

}  // namespace dialbook
