#include "store/changes/change_session.h"

#include <cerrno>

#include "bulletins/exports_config.h"
#include "bulletins/rewrite_bulletins.h"
#include "doorio/door_io.h"
#include "doorio/program_end.h"
#include "doorio/screen_codes.h"
#include "listings/stable_id.h"
#include "store/changes/change_recovery.h"
#include "store/changes/id_change.h"
#include "store/changes/outbox.h"
#include "listings/user_index.h"

namespace dialbook {

void RefuseChange(Platform& platform, const DoorContext& context, std::string_view why) {
  DoorWriteLn(platform, context, MessageLine(std::string(why) + " Press Any Key To Continue"));
  (void)DoorReadKey(platform, context);
}

ChangeSession::ChangeSession(Platform& platform, const DoorContext& context,
                             const DoorConfig& config)
    : platform_(platform), context_(context), config_(config), lock_(platform.Env().Files()),
      journal_(platform.Env().Files()), notice_(platform.Env(), [this] { TellCaller(); }) {}

void ChangeSession::TellCaller() {
  DoorWriteLn(platform_, context_, MessageLine(committed_ ? kFinishedLater : kNothingSaved));
}

bool ChangeSession::Begin(std::string_view operation, const std::function<bool()>& mayChange) {
  const int error = lock_.Wait(platform_, context_);
  if (error == EWOULDBLOCK) {
    // A caller who hung up meanwhile is not kept: the next read ends the visit.
    if (!platform_.Env().EndRequested() && !platform_.CallerGone()) {
      RefuseChange(platform_, context_, "Another node is still changing the list; nothing was changed.");
    }
    return false;
  }
  if (error != 0) Fail({error, "lock", kLockFileName});
  Recovery recovery = RecoverChange(platform_, config_);
  if (recovery.ok) {
    recovery.reason = UnwritableBulletin(journal_.files(), config_);
    recovery.ok = recovery.reason.empty();
  }
  if (!recovery.ok) return RefuseUntilMended(recovery.reason);
  if (mayChange && !mayChange()) return false;
  // Only an Add makes a new id as a rule: the other changes hold no ids
  // until one asks for one.
  idsKept_ = operation == "ADD";
  IdsInUse ids = GiveIdsToOldListings(platform_, &seen_, idsKept_);
  if (ids.failure.error != 0) Fail(ids.failure);
  // Add, Edit and Delete write the caller's own listing files alone: those
  // of the record the board names, and of the caller's entry.
  if (const auto& number = context_.callerRecord.number()) {
    seen_.touched.push_back(number->Text());
  }
  if (const std::optional<IndexEntry> entry = FindUserEntry(Unchecked(journal_.files()),
                                                              context_.callerName)) {
    seen_.touched.push_back(RecordNumberText(*entry));
  }
  ids_ = std::move(ids.ids);
  idsGiven_ = ids.given > 0;
  if (int error = journal_.Begin(operation)) Fail({error, "create", kJournalFileName});
  // Found out before anything is stored: a change whose bulletin cannot be
  // written would leave its journal and refuse every change after it.
  if (const std::string why = UncreatableBulletin(journal_.files(), config_); !why.empty()) {
    Abandon();
    return RefuseUntilMended(why);
  }
  return true;
}

bool ChangeSession::RefuseUntilMended(const std::string& reason) {
  const std::string line = kUntilMended + reason;
  ScreenWriteLn(platform_, line);
  platform_.ErrorReport(line);
  lock_.Release();
  RefuseChange(platform_, context_, kChangesRefused);
  return false;
}

void ChangeSession::Fail(const StepFailure& failure, std::string_view localLine) {
  if (!localLine.empty()) ScreenWriteLn(platform_, localLine);
  Check(platform_, failure.error, failure.file, failure.call);
  EndProgram(ExitCodeForError(failure.error));  // an error 0 is never passed
}

void ChangeSession::Finish(ListingRecord& working) {
  RewriteBulletins(platform_, config_, working, Rewrite::kAfterChange, SystemWallClock, &seen_);
  if (int error = journal_.End()) Fail({error, "erase", kJournalFileName});
}

void ChangeSession::Abandon() {
  if (idsGiven_) {
    ListingRecord scratch;  // not the caller's working listing
    RewriteBulletins(platform_, config_, scratch);
  }
  if (int error = journal_.End()) Fail({error, "erase", kJournalFileName});
}

std::string ChangeSession::NewId() {
  if (!idsKept_) {
    // A change that is not an Add asks for one only for a listing that got
    // none as the change began: the ids in use are gathered now.
    EachListingId(platform_.Env().Files(), [this](const std::string&, const std::string& id) {
      if (!id.empty()) ids_.Add(id);
    });
    idsKept_ = true;
  }
  if (!deletedIdsRead_) AddDeletedOutboxIds(journal_.files(), ids_);
  deletedIdsRead_ = true;
  std::string id = NewStableId(ids_);
  ids_.Insert(id);
  return id;
}

}  // namespace dialbook
