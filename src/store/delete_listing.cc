#include "store/delete_listing.h"

#include <optional>
#include <string>
#include <vector>

#include "bulletins/rewrite_bulletins.h"
#include "doorio/door_io.h"
#include "doorio/file_ops.h"
#include "doorio/line_editor.h"
#include "store/change_journal.h"
#include "store/change_lock.h"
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
  ChangeLock lock(platform);
  RecoverChange(platform, config);
  const IndexChange change = WriteTempIndex(nullptr, context.callerName, "", -1);
  const std::string record = RecordNumberText(change.entry);
  // The board whose name was shown, wherever it stands now: another node of
  // this caller may have moved it, or deleted it already.
  const std::optional<int> target =
      change.found ? FindListingByName(record, change.countBefore, choice.value, names[choice.value])
                   : std::nullopt;
  ChangeJournal journal;
  int error = change.error;
  if (error == 0 && target) {
    error = journal.Begin(DeleteJournal(record, *target, change.countBefore));
  }
  if (error != 0 || !target) {
    if (error != 0) ScreenWriteLn(platform, "Temp File Write Failure!");
    (void)EraseFile(kTempIndexFileName);  // nothing may read a copy that is not used
    return;
  }
  RunDeleteSteps(platform, journal, record, *target, change.countBefore, false, "");
  RewriteBulletins(platform, config, working);
  journal.End();
}

}  // namespace dialbook
