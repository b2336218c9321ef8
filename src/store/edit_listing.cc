#include "store/edit_listing.h"

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "bulletins/full_bulletin.h"
#include "bulletins/short_bulletin.h"
#include "doorio/checked.h"
#include "doorio/display_file.h"
#include "doorio/door_io.h"
#include "doorio/file_ops.h"
#include "doorio/file_system.h"
#include "doorio/line_editor.h"
#include "form/listing_form.h"
#include "store/change_session.h"
#include "store/find_listing.h"
#include "store/listing_files.h"
#include "store/picker.h"
#include "store/user_index.h"

namespace dialbook {
namespace {

constexpr const char* kAskPage = "Enter Number of BBS to Change (0 quits/Enter Next Page): ";
constexpr const char* kAskLast = "Enter Number of BBS to Change (0 quits): ";

// The listing number picked, or nothing when the caller quits. `names`
// gets the name shown for each number.
std::optional<int> PickListing(Platform& platform, const DoorContext& context,
                               const IndexEntry& entry, const std::string& record,
                               std::vector<std::string>& names) {
  names.assign(entry.listingCount + 1, "");
  int choice;
  do {
    choice = -1;
    bool numberGiven = false;
    DoorWrite(platform, context, "\x1b[2J");
    DoorWriteLn(platform, context, "\x1b[1;33;40m");
    int slot = 1;
    for (int n = 1; n <= entry.listingCount && !numberGiven; ++n) {
      const std::string name = ReadListingName(ListingFileName(record, n));
      names[n] = name;
      DoorWrite(platform, context, SlotPosition(slot));
      DoorWriteLn(platform, context, PickerLabel(n, name));
      ++slot;
      if (slot <= kPageSlots) continue;
      DoorWriteLn(platform, context, " ");
      DoorWrite(platform, context, kAskPage);
      const std::string answer = DoorInputLine(platform, context, 5);
      if (answer.empty()) {
        slot = 1;
        DoorWrite(platform, context, "\x1b[2J");
        continue;
      }
      choice = ParseNumber(answer).value;
      numberGiven = true;
      if (choice == 0) return std::nullopt;
    }
    if (choice < 1) {
      DoorWriteLn(platform, context, " ");
      DoorWrite(platform, context, kAskLast);
      choice = ParseNumber(DoorInputLine(platform, context, 5)).value;
      if (choice == 0) return std::nullopt;
    }
  } while (choice < 1 || choice > entry.listingCount);
  return choice;
}

// The caller's listing count as the index holds it now.
int CurrentCount(const std::string& callerName) {
  const std::optional<IndexEntry> entry = FindUserEntry(nullptr, callerName);
  return entry ? entry->listingCount : 0;
}

}  // namespace

void EditListing(Platform& platform, const DoorContext& context, const DoorConfig& config,
                 ListingRecord& working) {
  const std::optional<IndexEntry> entry = FindUserEntry(nullptr, context.callerName);
  if (!entry) {
    DoorWriteLn(platform, context,
                "      \x1b[1;31;40mYou Have No Entries In The BBS List!\x1b[1;30;40m");
    DoorWriteLn(platform, context, "      \x1b[1;31;40mPress Any Key To Continue\x1b[1;33;40m");
    (void)DoorReadKey(platform, context);
    return;
  }
  const std::string record = RecordNumberText(*entry);
  std::vector<std::string> names;
  const std::optional<int> choice = PickListing(platform, context, *entry, record, names);
  if (!choice) return;

  // The board whose name was shown, wherever it stands now. One that cannot
  // be read, or holds no line, starts empty: what the working record held
  // from an earlier operation must never be saved under its name.
  const int count = CurrentCount(context.callerName);
  const int number = FindListingByName(record, count, *choice, names[*choice]).value_or(*choice);
  ListingRecord picked;
  (void)ReadListing(nullptr, ListingFileName(record, number), picked);
  working = picked;
  DoorWrite(platform, context, "\x1b[2J");
  ShowDisplayFileUnchecked(platform, context, "Enter1.ans");
  ShowForm(platform, context, working, FieldMode::Display);
  DoorWrite(platform, context, "\x1b[13;1H");
  DoorWrite(platform, context, "Edit BBS Listing (1-8,Q): ");
  int key;
  do {
    key = std::toupper(DoorReadKey(platform, context));
    if (key >= '1' && key <= '8') EditItem(platform, context, working, key - '0', FieldMode::Change);
    DoorWrite(platform, context, "\x1b[13;1H");
    DoorWrite(platform, context, "Edit BBS Listing (1-8,Q):   ");
    DoorWrite(platform, context, "\x1b[13;27H");
  } while (key != 'Q');

  ChangeSession change(platform, context, config);
  if (!change.Begin("EDIT")) return;
  // Saved where the picked board stands under the lock; a board that another
  // node of this caller deleted or changed meanwhile is not written over.
  const std::optional<int> target =
      FindListingByContent(record, CurrentCount(context.callerName), number, picked);
  // Whole or not at all: the new file is flushed and renamed over the old.
  if (target) {
    const std::string listing = ResolveName(ListingFileName(record, *target));
    std::string end;
    if (int error = FollowLinks(listing, end)) change.Fail({error, "open", listing});
    const std::string staged =
        WriteListing(platform, listing, working, NameLookup::kExact, WriteMode::kStaged);
    if (int error = Files().Rename(staged, end)) change.Fail({error, "rename", staged});
    change.Committed();  // in place: the bulletins follow, now or at the next start
    if (int error = SyncDirectoryOf(end)) change.Fail({error, "flush directory", DirectoryOf(end)});
  }
  change.Finish(working);
}

}  // namespace dialbook
