#include "store/delete_listing.h"

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "bulletins/full_bulletin.h"
#include "bulletins/short_bulletin.h"
#include "doorio/door_io.h"
#include "doorio/file_ops.h"
#include "doorio/line_editor.h"
#include "doorio/screen_codes.h"
#include "listings/index_update.h"
#include "listings/listing_files.h"
#include "listings/user_index.h"
#include "store/change_refusal.h"
#include "store/changes/outbox.h"
#include "store/changes/change_session.h"
#include "store/changes/delete_steps.h"
#include "store/find_listing.h"
#include "store/picker.h"

namespace dialbook {
namespace {

constexpr const char* kOvertaken =
    "That listing was changed on another node; nothing was deleted.";

enum class Deleted { kYes, kTold, kOvertaken, kUnreadable, kRecordTaken };

// Deletes the board the caller saw, found under the change lock by its whole
// listing: another node of this caller may have moved it, or deleted or
// changed it already, and then nothing is deleted (kOvertaken). Any of
// several listings that hold exactly the same is that board.
Deleted DeleteUnderLock(Platform& platform, const DoorContext& context, const DoorConfig& config,
                        ListingRecord& working, int choice, const ListingRecord& seen,
                        std::string& problem) {
  FileSystem& files = platform.Env().Files();
  ChangeSession session(platform, context, config);
  Deleted refused = Deleted::kTold;
  std::optional<int> target;
  const auto mayChange = [&] {
    problem = IndexProblem(files);
    if (!problem.empty()) {
      refused = Deleted::kUnreadable;
      return false;
    }
    const std::optional<IndexEntry> entry = FindUserEntry(Unchecked(files), context.callerName);
    if (entry && entry->listingCount >= 1) {
      target = FindListingByContent(files, RecordNumberText(*entry), entry->listingCount, choice, seen);
    }
    if (!target) {
      refused = Deleted::kOvertaken;
      return false;
    }
    // The erase and the moves down touch the files from the target on; none
    // of them may be another entry's.
    if (OtherEntriesCount(files, context.callerName, *EntryRecordNumber(*entry)) >= *target) {
      refused = Deleted::kRecordTaken;
      return false;
    }
    return true;
  };
  if (!session.Begin("DELETE", mayChange)) return refused;
  // The new index is written in full before any listing file is touched: if
  // it cannot be written, the old index and every listing stay as they were.
  const IndexChange change = WriteTempIndex(Unchecked(files), context.callerName, "", -1);
  if (change.error != 0) {
    session.Fail({change.error, "write", kTempIndexFileName}, "Temp File Write Failure!");
  }
  const DeletePlan plan{RecordNumberText(change.entry), *target, change.countBefore};
  // The moves need every later listing: a counted file that is missing is
  // a damaged list, not changed further.
  if (const std::string missing = MissingForDelete(files, plan); !missing.empty()) {
    session.Fail({ENOENT, "open", missing});
  }
  // Temp.Idx's name is on the disk before the plan that counts on it.
  if (int error = SyncDirectoryOf(files, kTempIndexFileName)) session.Fail({error, "flush directory", "."});
  // The outbox names the listing deleted by its id, read under the lock.
  ListingRecord deleted;
  (void)TryReadListing(files, ListingFileName(plan.record, plan.choice), deleted);  // no id: none to send
  if (!deleted.id.empty()) {
    if (int error = RecordOutbox(session.journal(), {}, {deleted.id})) {
      session.Fail({error, "write", kJournalFileName});
    }
  }
  if (int error = session.journal().Append(JournalRecordType::kDeletePlan, EncodeDeletePlan(plan))) {
    session.Fail({error, "write", kJournalFileName});
  }
  session.Committed();
  if (const StepFailure failure = RunDeleteSteps(session.journal(), plan, false); failure.error != 0) {
    const std::string_view local = failure.call == "erase"            ? "BBS File Erase Failure!"
                                   : failure.file == kTempIndexFileName ? "Temp File Rename Failure!"
                                                                        : "";
    session.Fail(failure, local);
  }
  session.Finish(working);
  return Deleted::kYes;
}

}  // namespace

void DeleteListing(Platform& platform, const DoorContext& context, const DoorConfig& config,
                   ListingRecord& working) {
  FileSystem& files = platform.Env().Files();
  const std::optional<IndexEntry> entry = OwnEntryToPick(platform, context, LeaveKey::kReturn);
  if (!entry) return;
  const std::string record = RecordNumberText(*entry);
  // Each listing as it stood when its name was shown: the board the caller
  // saw is identified by all of it, never by a name two boards may share.
  std::vector<ListingRecord> seen(entry->listingCount + 1);
  const std::optional<int> choice =
      PickListing(platform, context, kDeletePicker, entry->listingCount, [&](int n, std::string& name) {
        if (n > entry->listingCount) return false;
        const std::string fileName = ListingFileName(record, n);
        seen[n] = ListingRecord{};
        (void)TryReadListing(files, fileName, seen[n]);  // unreadable: empty
        name = ReadListingName(files, fileName);
        return true;
      });
  if (!choice) return;

  std::string problem;
  switch (DeleteUnderLock(platform, context, config, working, *choice, seen[*choice], problem)) {
    case Deleted::kYes:
    case Deleted::kTold: break;
    case Deleted::kOvertaken:
      DoorWriteLn(platform, context, "");
      DoorWriteLn(platform, context, MessageLine(kOvertaken));
      (void)DoorReadKey(platform, context);
      break;
    case Deleted::kUnreadable:
      DoorWriteLn(platform, context, "");
      (void)RefuseUnreadableIndex(platform, context, problem);
      break;
    case Deleted::kRecordTaken:
      DoorWriteLn(platform, context, "");
      RefuseChange(platform, context, kRecordTakenRefusal);
      break;
  }
}

}  // namespace dialbook
