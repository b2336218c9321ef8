#include "store/add_listing.h"

#include <cctype>
#include <optional>

#include "bulletins/door_settings.h"
#include "bulletins/full_bulletin.h"
#include "bulletins/short_bulletin.h"
#include "doorio/display_file.h"
#include "doorio/door_io.h"
#include "doorio/file_ops.h"
#include "doorio/screen_codes.h"
#include "form/listing_form.h"
#include "listings/door_file_names.h"
#include "listings/index_update.h"
#include "listings/listing_dates.h"
#include "listings/listing_files.h"
#include "listings/listing_ids.h"
#include "listings/ftn_address.h"
#include "listings/user_index.h"
#include "store/change_refusal.h"
#include "store/changes/outbox.h"
#include "store/changes/add_steps.h"
#include "store/changes/change_session.h"

namespace dialbook {
namespace {

// Whether the new listing's file would be one that another index entry
// counts (two entries with one record number): writing it would cost that
// entry its listing.
bool RecordTaken(FileSystem& files, const std::string& callerName, const CallerRecord& callerRecord) {
  const std::optional<IndexEntry> entry = FindUserEntry(Unchecked(files), callerName);
  const std::optional<RecordNumber> record =
      entry ? EntryRecordNumber(*entry) : callerRecord.number();
  if (!record) return false;
  const int number = entry ? entry->listingCount + 1 : 1;
  return OtherEntriesCount(files, callerName, *record) >= number;
}

enum class Stored { kYes, kFull, kTold, kUnreadable, kRecordTaken, kDuplicate };

// A board's name as two listings of one board may write it: case and
// spaces aside.
std::string NameKey(const std::string& name) {
  std::string key;
  for (char ch : name) {
    if (ch == ' ') continue;
    key += ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
  }
  return key;
}

// The listing already there that `listing` would be a second of: the same
// board's name and the same telnet address or telephone. Its id (or
// RECORD-N when it has none), "" when there is none.
std::string DuplicateOf(FileSystem& files, const ListingRecord& listing) {
  const std::string name = NameKey(listing.boardName);
  const std::string phone = listing.areaCode + listing.phoneNumber;
  IndexScanner index(Unchecked(files));
  IndexEntry entry;
  ListingRecord other;
  while (index.Next(entry)) {
    for (int n = 1; n <= entry.listingCount; ++n) {
      other = ListingRecord{};
      if (!TryReadListing(files, ListingFileName(RecordNumberText(entry), n), other)) continue;
      if (NameKey(other.boardName) != name) continue;
      const bool sameTelnet = !listing.telnet.empty() && Upper(listing.telnet) == Upper(other.telnet);
      const bool samePhone = phone != "-" && phone == other.areaCode + other.phoneNumber;
      if (sameTelnet || samePhone) return other.id.empty() ? ListingIdText(entry, n) : other.id;
    }
  }
  return "";
}

// Counts the listing in the index and writes its file, under the change
// lock. Anything but kYes changes nothing; `problem` then names an index
// line the door cannot read, or (kDuplicate) the listing it would repeat.
// With `addresses`, a board listed already is refused.
Stored StoreListing(Platform& platform, const DoorContext& context, const DoorConfig& config,
                    ListingRecord& working, bool addresses, std::string& problem) {
  FileSystem& files = platform.Env().Files();
  ChangeSession change(platform, context, config);
  // What another node or the sysop did while the caller filled in the form
  // counts: checked again under the lock, before the change starts.
  Stored refused = Stored::kTold;
  const auto mayChange = [&] {
    problem = IndexProblem(files);
    if (!problem.empty()) refused = Stored::kUnreadable;
    else if (RecordTaken(files, context.callerName, context.callerRecord)) refused = Stored::kRecordTaken;
    else if (addresses && !(problem = DuplicateOf(files, working)).empty()) refused = Stored::kDuplicate;
    return refused == Stored::kTold;
  };
  if (!change.Begin("ADD", mayChange)) return refused;
  const IndexChange index =
      WriteTempIndex(Checked(platform), context.callerName, context.callerRecord.number()->Text(), +1);
  if (index.full) {
    if (int error = EraseFile(files, kTempIndexFileName)) {
      change.Fail({error, "erase", kTempIndexFileName});  // a copy of the old index, not used
    }
    change.Abandon();
    return Stored::kFull;
  }
  // The listing file is written under a name of its own and renamed only
  // once the journal holds the plan: a door stopped before that leaves
  // only scrap, one stopped after it leaves a change the next door finishes.
  // No counted file has the new name, but an uncounted case variant of it
  // may be there (a restored directory, an index cut short): it is the file
  // renamed over, never left beside a second spelling. Looking for it reads
  // the directory once, little beside the bulletins that follow.
  const std::string listing =
      ResolveName(files, ListingFileName(RecordNumberText(index.entry), index.entry.listingCount));
  working.id = change.NewId();
  working.created = working.updated = TodayUtc();
  const AddPlan plan{WriteListing(platform, listing, working, NameLookup::kExact, WriteMode::kStaged),
                     listing};
  if (int error = SyncDirectoryOf(files, listing)) change.Fail({error, "flush directory", "."});
  if (int error = RecordOutbox(change.journal(), {working.id}, {})) {
    change.Fail({error, "write", kJournalFileName});
  }
  if (int error = change.journal().Append(JournalRecordType::kAddPlan, EncodeAddPlan(plan))) {
    change.Fail({error, "write", kJournalFileName});
  }
  change.Committed();
  if (const StepFailure failure = RunAddSteps(files, plan); failure.error != 0) {
    change.Fail(failure, failure.file == kTempIndexFileName ? "Temp File Rename Failure!" : "");
  }
  change.Finish(working);
  return Stored::kYes;
}

}  // namespace

std::string AddRefusal(const DoorContext& context) {
  if (context.callerName.empty()) return "The board gave the door no name for you.";
  // "~~~~" ends the index; "@" and an address names another board's entry.
  if (IsIndexEnd(context.callerName) || RemoteOwnerOf(context.callerName)) {
    return "Your name cannot be listed here.";
  }
  if (!context.callerRecord.number()) {
    return "The board gave the door no usable record number for you.";
  }
  return "";
}

void AddListing(Platform& platform, const DoorContext& context, const DoorConfig& config,
                ListingRecord& working) {
  FileSystem& files = platform.Env().Files();
  if (const std::string refusal = AddRefusal(context); !refusal.empty()) {
    RefuseChange(platform, context, refusal);
    return;
  }
  // Told before the form, so that nobody types a listing that cannot be kept.
  if (RefuseUnreadableIndex(platform, context, IndexProblem(files))) return;
  if (RecordTaken(files, context.callerName, context.callerRecord)) {
    RefuseChange(platform, context, kRecordTakenRefusal);
    return;
  }
  // Nothing of a listing the working record held before (its id, its
  // addresses) comes with the new one.
  working = ListingRecord{};
  const bool addresses = LoadDoorSettings(files).listings.addresses;
  int answer = '0';
  while (answer != 'Y') {
    ShowDisplayFile(platform, context, kEnterFileName);
    ShowForm(platform, context, working, FieldMode::Enter);
    if (addresses) {
      DoorWrite(platform, context, kClearScreen);
      ShowDisplayFileUnchecked(platform, context, kAddressFormFile);
      ShowAddressForm(platform, context, working, FieldMode::Enter);
    }
    DoorWrite(platform, context, kFormPrompt);
    DoorWrite(platform, context, "Is This What You Want? (Y/n/q): ");
    answer = std::toupper(DoorReadKey(platform, context));
    if (answer == 'Q') return;
  }

  std::string problem;
  switch (StoreListing(platform, context, config, working, addresses, problem)) {
    case Stored::kYes:
    case Stored::kTold: break;
    case Stored::kFull:
      RefuseChange(platform, context, "You have as many listings as the list can hold.");
      break;
    case Stored::kUnreadable: (void)RefuseUnreadableIndex(platform, context, problem); break;
    case Stored::kRecordTaken: RefuseChange(platform, context, kRecordTakenRefusal); break;
    case Stored::kDuplicate:
      RefuseChange(platform, context,
                   "That board is listed already (" + problem + "); nothing was saved.");
      break;
  }
}

}  // namespace dialbook
