// The new index that Add and Delete write: a copy of Users.Idx in Temp.Idx
// with the caller's entry counting one listing more or one fewer.
#pragma once

#include <string>

#include "doorio/checked.h"
#include "doorio/platform.h"
#include "listings/listing_record.h"

namespace dialbook {

struct IndexChange {
  bool found = false;        // the caller had an entry
  int16_t countBefore = 0;   // its listing count in the index just read
  IndexEntry entry;          // the caller's entry as the new index holds it
                             // (count 0: left out)
  int error = 0;             // unchecked writing failed: Temp.Idx is not whole
  bool full = false;         // the caller's count is the largest the index
                             // holds: copied unchanged, nothing to add
};

// Writes Temp.Idx, complete and flushed, for ReplaceIndex to put in place.
// Every other entry is copied in order, its lines as they stand; the
// caller's count changes by `change` (+1 or -1; an entry holding none
// counts 1 after +1 and is kept as it is by -1), an entry whose count
// reaches 0 is left out, and a caller without an entry gets a new one at the
// end (record `newRecord`, count 1) when `change` is +1. An index with an
// entry the door cannot read is a failure too (kErrorBadNumber), never
// copied on a guess. Checked, every failure ends the program; unchecked, the
// failure is returned in `error`.
IndexChange WriteTempIndex(FailurePolicy failures, const std::string& callerName,
                           const std::string& newRecord, int change);

}  // namespace dialbook
