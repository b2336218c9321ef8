#include "store/edit_listing.h"

#include <cctype>
#include <optional>
#include <string>

#include "bulletins/door_settings.h"
#include "bulletins/full_bulletin.h"
#include "bulletins/short_bulletin.h"
#include "doorio/checked.h"
#include "doorio/display_file.h"
#include "doorio/door_io.h"
#include "doorio/file_ops.h"
#include "doorio/file_system.h"
#include "doorio/line_editor.h"
#include "doorio/screen_codes.h"
#include "form/listing_form.h"
#include "listings/door_file_names.h"
#include "listings/listing_dates.h"
#include "listings/listing_files.h"
#include "listings/user_index.h"
#include "store/change_refusal.h"
#include "store/changes/outbox.h"
#include "store/changes/change_session.h"
#include "store/find_listing.h"
#include "store/picker.h"

namespace dialbook {
namespace {

// Edit's own prompt sits where Add asks "Is This What You Want?".
const std::string kFormAnswer = CursorTo(kFormPromptRow, 27);
const std::string kBelowFormPrompt = CursorTo(kFormPromptRow + 1, 1);

constexpr const char* kOvertaken = "That listing was changed on another node; nothing was saved.";

// The listing number picked, or nothing when the caller quits.
std::optional<int> PickOwnListing(Platform& platform, const DoorContext& context,
                                  const IndexEntry& entry, const std::string& record) {
  FileSystem& files = platform.Env().Files();
  return PickListing(platform, context, kEditPicker, entry.listingCount,
                     [&](int n, std::string& name) {
                       if (n > entry.listingCount) return false;
                       name = ReadListingName(files, ListingFileName(record, n));
                       return true;
                     });
}

enum class Saved { kYes, kTold, kOvertaken, kUnreadable };

// Saves the edited listing where the picked board stands under the change
// lock, found by the whole listing the form showed: another node of this
// caller may have moved it, or changed or deleted it, and then nothing is
// written. Any of several listings that hold exactly the same is that board.
Saved SaveListing(Platform& platform, const DoorContext& context, const DoorConfig& config,
                  const std::string& record, int choice, const ListingRecord& picked,
                  ListingRecord& working, std::string& problem) {
  FileSystem& files = platform.Env().Files();
  ChangeSession change(platform, context, config);
  Saved refused = Saved::kTold;
  std::optional<int> target;
  const auto mayChange = [&] {
    problem = IndexProblem(files);
    if (!problem.empty()) {
      refused = Saved::kUnreadable;
      return false;
    }
    const std::optional<IndexEntry> entry = FindUserEntry(Unchecked(files), context.callerName);
    if (entry && RecordNumberText(*entry) == record) {
      target = FindListingByContent(files, record, entry->listingCount, choice, picked);
    }
    if (!target) refused = Saved::kOvertaken;
    return target.has_value();
  };
  if (!change.Begin("EDIT", mayChange)) return refused;
  // Whole or not at all: the new file is flushed and renamed over the old.
  const std::string listing = ResolveName(files, ListingFileName(record, *target));
  // The id (perhaps given just now), the day it was added and the lines the
  // form does not show stay as the file holds them. A file that could not
  // be read, and so was given no id, gets one now.
  ListingRecord current;
  (void)TryReadListing(files, listing, current);  // read a moment ago under the lock
  working.id = current.id.empty() ? change.NewId() : current.id;
  working.created = current.created;
  working.otherLines = current.otherLines;
  working.updated = TodayUtc();
  std::string end;
  if (int error = FollowLinks(files, listing, end)) change.Fail({error, "open", listing});
  const std::string staged =
      WriteListing(platform, listing, working, NameLookup::kExact, WriteMode::kStaged);
  if (int error = RecordOutbox(change.journal(), {working.id}, {})) {
    change.Fail({error, "write", kJournalFileName});
  }
  if (int error = files.Rename(staged, end)) change.Fail({error, "rename", staged});
  change.Committed();  // in place: the bulletins follow, now or at the next start
  if (int error = SyncDirectoryOf(files, end)) change.Fail({error, "flush directory", DirectoryOf(end)});
  change.Finish(working);
  return Saved::kYes;
}

}  // namespace

void EditListing(Platform& platform, const DoorContext& context, const DoorConfig& config,
                 ListingRecord& working) {
  FileSystem& files = platform.Env().Files();
  const std::optional<IndexEntry> entry = OwnEntryToPick(platform, context, LeaveKey::kAny);
  if (!entry) return;
  const std::string record = RecordNumberText(*entry);
  const std::optional<int> choice = PickOwnListing(platform, context, *entry, record);
  if (!choice) return;

  // The listing as the form shows it, read by the number picked. One that
  // cannot be read, or holds no line, starts empty: what the working record
  // held from an earlier operation must never be saved under its name.
  ListingRecord picked;
  (void)TryReadListing(files, ListingFileName(record, *choice), picked);
  working = picked;
  DoorWrite(platform, context, kClearScreen);
  ShowDisplayFileUnchecked(platform, context, kChangeFileName);
  ShowForm(platform, context, working, FieldMode::Display);
  // With the addresses, 9 is the form's second screen, changed item by
  // item; the first screen is painted again after it.
  const bool addresses = LoadDoorSettings(files).listings.addresses;
  const std::string ask = addresses ? "Edit BBS Listing (1-9,Q): " : "Edit BBS Listing (1-8,Q): ";
  DoorWrite(platform, context, kFormPrompt);
  DoorWrite(platform, context, ask);
  int key;
  do {
    key = std::toupper(DoorReadKey(platform, context));
    if (key >= '1' && key <= '8') EditItem(platform, context, working, key - '0', FieldMode::Change);
    if (key == '9' && addresses) {
      DoorWrite(platform, context, kClearScreen);
      ShowDisplayFileUnchecked(platform, context, kAddressFormFile);
      ShowAddressForm(platform, context, working, FieldMode::Change);
      DoorWrite(platform, context, kClearScreen);
      ShowDisplayFileUnchecked(platform, context, kChangeFileName);
      ShowForm(platform, context, working, FieldMode::Display);
    }
    DoorWrite(platform, context, kFormPrompt);
    DoorWrite(platform, context, ask + "  ");
    DoorWrite(platform, context, kFormAnswer);
  } while (key != 'Q');

  std::string problem;
  switch (SaveListing(platform, context, config, record, *choice, picked, working, problem)) {
    case Saved::kYes:
    case Saved::kTold: break;
    case Saved::kOvertaken:
      // Below the prompt, clear of the form.
      DoorWrite(platform, context, kBelowFormPrompt);
      DoorWriteLn(platform, context, MessageLine(kOvertaken));
      (void)DoorReadKey(platform, context);
      break;
    case Saved::kUnreadable:
      DoorWrite(platform, context, kBelowFormPrompt);
      (void)RefuseUnreadableIndex(platform, context, problem);
      break;
  }
}

}  // namespace dialbook
