// --remove and --import as store operations: the door's Delete and Add for
// several listings at once, in one journalled change each (all or nothing),
// with Temp.Idx written once and the bulletins and every output rewritten
// once at the end. The caller holds the change lock and has recovered.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "doorio/door_context.h"
#include "doorio/platform.h"
#include "listings/import_file.h"
#include "listings/import_owners.h"

namespace dialbook {

struct ChangeOutcome {
  // Why the ids or the listings cannot be used, one line each: nothing changed.
  std::vector<std::string> problems;
  // The index holds an entry the door cannot read (its line, for the sysop):
  // nothing changed, as a caller's change is refused then.
  std::string unreadableIndex;
  // A bulletin that cannot be written where it goes (its line, for the
  // sysop): nothing changed, as a caller's change is refused then.
  std::string unwritableBulletin;
  // --remove: each listing removed, its id and board name, in the order given.
  std::vector<std::pair<std::string, std::string>> removed;
  int added = 0;    // --import: listings new here,
  int updated = 0;  // listings here rewritten from a later version,
  int left = 0;     // and listings here as new as the file's
  bool byPosition = false;  // --remove or --edit was given a RECORD-N name
  ListingRecord edited;     // --edit: the listing as it now stands
  std::string editedName;   // --edit: its RECORD-N
};

// A failed file call ends the program with its errno, as a caller's change
// does, and leaves the directory wholly old (before the plan is journalled)
// or to be finished by the next door (after).
// `ids`: stable ids or RECORD-N names, all found before anything changes.
ChangeOutcome RemoveListings(Platform& platform, const DoorConfig& config,
                             const std::vector<std::string>& ids);
// --edit: the listing named by `id` (its stable id or RECORD-N) with each
// "FIELD=VALUE" of `edits` (UTF-8, as a shell gives it; the field names of
// the JSON export) set, every value checked as the form checks it, in one
// journalled change; the day it changed is today. `edited` is the listing
// as it now stands, `editedName` its RECORD-N.
ChangeOutcome EditListingFields(Platform& platform, const DoorConfig& config,
                                const std::string& id, const std::vector<std::string>& edits);

// The import file's listings read again from its start, handed to `each`
// in the file's order (a failure to read ends the program).
using ImportReplay = std::function<void(const std::function<void(ImportedListing&&)>& each)>;

// --import, under the lock, of the file whose listings `replay` gives (each
// time from its start): a first reading tells each listing's fate (a
// listing whose id is here is updated when the file's "updated" is later
// and left alone otherwise; one without an id, or with one unknown here, is
// new, and refused when it duplicates a listing here) and counts the new
// ones for their owners; a second writes them under staged names, made
// durable together with one flush, then journalled as each owner's new
// numbers (and each updated listing's) and put in place. A file that
// changed between the readings adds nothing; one with nothing new changes
// nothing.
ChangeOutcome ImportListings(Platform& platform, const DoorConfig& config,
                             const ImportReplay& replay);
// The same for listings in memory.
ChangeOutcome ImportListings(Platform& platform, const DoorConfig& config,
                             const std::vector<ImportedListing>& listings);

// A board --verify checked, as its listing stood when the checks began.
struct CheckedBoard {
  std::string file;       // its listing file then
  std::string id;         // its stable id then; "" for a listing without one
  std::string boardName;  // its name then
  bool answered = false;
};

// --verify's results kept with their listings (board_check.h) in one
// journalled change, on day `today`, the bulletins and every output
// rewritten once at the end. A listing found neither by its id nor (without
// one) under its file with its name has gone meanwhile and is left out.
// Returns how many listings were changed.
int StoreCheckResults(Platform& platform, const DoorConfig& config,
                      const std::vector<CheckedBoard>& boards, const std::string& today);

}  // namespace dialbook
