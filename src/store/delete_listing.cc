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
#include "store/change_session.h"
#include "store/delete_steps.h"
#include "store/find_listing.h"
#include "store/index_update.h"
#include "store/listing_files.h"
#include "store/picker.h"
#include "store/user_index.h"

namespace dialbook {

void DeleteListing(Platform& platform, const DoorContext& context, const DoorConfig& config,
                   ListingRecord& working) {
  const std::optional<IndexEntry> entry = FindUserEntry(nullptr, context.callerName);
  if (!entry) {
    DoorWriteLn(platform, context,
                "      \x1b[1;31;40mYou Have No Entries In The BBS List!\x1b[1;30;40m");
    DoorWriteLn(platform, context, "      \x1b[1;31;40mPress Return To Continue\x1b[1;33;40m");
    while (DoorReadKey(platform, context) != '\r') {
    }
    return;
  }
  const std::string shown = RecordNumberText(*entry);
  ParsedNumber choice;
  std::vector<std::string> names(entry->listingCount + 1);
  do {
    DoorWriteLn(platform, context, "\x1b[1;33;40m");
    for (int n = 1; n <= entry->listingCount; ++n) {
      names[n] = ReadListingName(ListingFileName(shown, n));
      DoorWriteLn(platform, context, PickerLabel(n, names[n]));
    }
    DoorWriteLn(platform, context, " ");
    DoorWrite(platform, context, "Enter Number of BBS to Delete (0 quits):  ");
    choice = ParseNumber(DoorInputLine(platform, context, 5));
  } while (!choice.ok || choice.value < 0 || choice.value > entry->listingCount);
  if (choice.value == 0) return;

  // The index was read before the prompt; under the lock it is read again,
  // so a change another node made meanwhile is kept. The new index is
  // written in full before any listing file is touched: if it cannot be
  // written, the old index and every listing stay as they were.
  ChangeSession session(platform, context, config);
  if (!session.Begin("DELETE")) return;
  const IndexChange change = WriteTempIndex(nullptr, context.callerName, "", -1);
  const std::string record = RecordNumberText(change.entry);
  // The board whose name was shown, wherever it stands now: another node of
  // this caller may have moved it, or deleted it already.
  const std::optional<int> target =
      change.found ? FindListingByName(record, change.countBefore, choice.value, names[choice.value])
                   : std::nullopt;
  if (change.error != 0) {
    session.Fail({change.error, "write", kTempIndexFileName}, "Temp File Write Failure!");
  }
  if (!target) {
    // Nothing left to delete; nothing may read a copy that is not used.
    if (int error = EraseFile(kTempIndexFileName)) session.Fail({error, "erase", kTempIndexFileName});
    session.Abandon();
    return;
  }
  const DeletePlan plan{record, *target, change.countBefore};
  // The moves need every later listing: a counted file that is missing is
  // a damaged list, not changed further.
  if (const std::string missing = MissingForDelete(plan); !missing.empty()) {
    session.Fail({ENOENT, "open", missing});
  }
  // Temp.Idx's name is on the disk before the plan that counts on it.
  if (int error = SyncDirectoryOf(kTempIndexFileName)) session.Fail({error, "flush directory", "."});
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
}

}  // namespace dialbook
