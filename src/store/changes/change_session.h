// One change of the list from beginning to end: the wait for the change
// lock, the recovery of what another door left, the journal, the bulletins,
// and how a failed file call is told (the caller in one line, the sysop's
// view and standard error in full, and the error's exit code).
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "bulletins/rendered_cache.h"
#include "doorio/checked.h"
#include "doorio/door_context.h"
#include "doorio/platform.h"
#include "listings/listing_record.h"
#include "listings/stable_id.h"
#include "store/changes/change_journal.h"
#include "store/changes/change_lock.h"
#include "store/changes/delete_steps.h"

namespace dialbook {

// What the caller is told when a change fails before or after its plan is
// on the disk.
inline constexpr const char* kNothingSaved = "The list could not be changed; nothing was saved.";
// Every change refused while something the sysop must mend stands in the
// way; the reason goes to the local screen and standard error after
// kUntilMended.
inline constexpr const char* kChangesRefused = "The list cannot be changed now; the sysop has been told.";
inline constexpr const char* kUntilMended = "The list cannot be changed until this is mended: ";
inline constexpr const char* kFinishedLater =
    "The list could not be changed now; the next visit finishes the change.";

class ChangeSession {
 public:
  ChangeSession(Platform& platform, const DoorContext& context, const DoorConfig& config);
  ChangeSession(const ChangeSession&) = delete;
  ChangeSession& operator=(const ChangeSession&) = delete;

  // Waits for the lock, finishes what another door left, and begins the
  // journal for `operation`. False when the list cannot be changed now: the
  // caller has been told in one line (and has pressed a key), nothing changed.
  // `mayChange`, when given, is asked under the lock after the recovery and
  // before the journal: when it says no, Begin returns false with nothing
  // written and the caller not yet told, so that the operation can say why
  // once the lock is free.
  // Before its own journal, a change that goes ahead gives the listings
  // written before ids existed theirs (id_change.h).
  bool Begin(std::string_view operation, const std::function<bool()>& mayChange = nullptr);
  // A new stable id, checked against every listing's under the lock. After
  // Begin.
  std::string NewId();
  ChangeJournal& journal() { return journal_; }
  // The plan is on the disk: a failure from here on is finished by the
  // next door.
  void Committed() { committed_ = true; }
  // A failed call of the change: the operation's own `localLine` (if any) on the
  // local screen, the caller told, the report on the local screen and
  // standard error, and the program ends with the error's code.
  [[noreturn]] void Fail(const StepFailure& failure, std::string_view localLine = "");
  // Rebuilds the bulletins, then the journal goes. Checked.
  void Finish(ListingRecord& working);
  // Nothing was changed after all (a refusal found under the lock); the
  // outputs are rewritten when old listings were given ids.
  void Abandon();

 private:
  void TellCaller();
  // The reason on the local screen and standard error, the lock let go, the
  // caller refused in one line. False.
  bool RefuseUntilMended(const std::string& reason);

  Platform& platform_;
  const DoorContext& context_;
  const DoorConfig& config_;
  ChangeLock lock_;
  ChangeJournal journal_;
  bool committed_ = false;
  StableIdSet ids_;  // in use, once begun
  ListingsSeen seen_;  // the listings as the change found them
  bool idsKept_ = true;  // ids_ holds every listing's id
  bool idsGiven_ = false;
  bool deletedIdsRead_ = false;  // the outbox's deleted ids are in ids_
  ScopedFailureNotice notice_;
};

// A refusal: one red line and "Press Any Key To Continue", then a key.
void RefuseChange(Platform& platform, const DoorContext& context, std::string_view why);

}  // namespace dialbook
