#include "store/add_listing.h"

#include <cctype>

#include "bulletins/full_bulletin.h"
#include "bulletins/short_bulletin.h"
#include "doorio/display_file.h"
#include "doorio/door_io.h"
#include "doorio/file_ops.h"
#include "form/listing_form.h"
#include "store/add_steps.h"
#include "store/change_session.h"
#include "store/index_update.h"
#include "store/listing_files.h"
#include "store/user_index.h"

namespace dialbook {
namespace {

// The record number without leading zeros, or "" when it is not a plain
// decimal number from 0 to 32767.
std::string PlainRecordNumber(const std::string& text) {
  if (text.empty()) return "";
  for (char ch : text) {
    if (ch < '0' || ch > '9') return "";
  }
  const std::size_t first = text.find_first_not_of('0');
  const std::string plain = first == std::string::npos ? "0" : text.substr(first);
  return plain.size() <= 5 && std::stol(plain) <= 32767 ? plain : "";
}

void Refuse(Platform& platform, const DoorContext& context, const std::string& why) {
  DoorWriteLn(platform, context,
              "      \x1b[1;31;40m" + why + " Press Any Key To Continue\x1b[1;33;40m");
  (void)DoorReadKey(platform, context);
}

// Counts the listing in the index and writes its file, under the change
// lock. False when the caller's count cannot grow: nothing is changed.
bool StoreListing(Platform& platform, const DoorContext& context, const DoorConfig& config,
                  ListingRecord& working) {
  ChangeSession change(platform, context, config);
  if (!change.Begin("ADD")) return true;  // the caller has been told why
  const IndexChange index =
      WriteTempIndex(&platform, context.callerName, PlainRecordNumber(context.callerRecord), +1);
  if (index.full) {
    if (int error = EraseFile(kTempIndexFileName)) {
      change.Fail({error, "erase", kTempIndexFileName});  // a copy of the old index, not used
    }
    change.Abandon();
    return false;
  }
  // The listing file is written under a name of its own and renamed only
  // once the journal holds the plan: a door stopped before that leaves
  // only scrap, one stopped after it leaves a change the next door finishes.
  // A new number: no counted listing has the name, so it is written as
  // spelled rather than looked for among thousands of files.
  const std::string listing =
      ListingFileName(RecordNumberText(index.entry), index.entry.listingCount);
  const AddPlan plan{WriteListing(platform, listing, working, NameLookup::kExact, WriteMode::kStaged),
                     listing};
  if (int error = SyncDirectoryOf(listing)) change.Fail({error, "flush directory", "."});
  if (int error = change.journal().Append(JournalRecordType::kAddPlan, EncodeAddPlan(plan))) {
    change.Fail({error, "write", kJournalFileName});
  }
  change.Committed();
  if (const StepFailure failure = RunAddSteps(plan); failure.error != 0) {
    change.Fail(failure, failure.file == kTempIndexFileName ? "Temp File Rename Failure!" : "");
  }
  change.Finish(working);
  return true;
}

}  // namespace

std::string AddRefusal(const DoorContext& context) {
  if (context.callerName.empty()) return "The board gave the door no name for you.";
  if (context.callerName == "~~~~") return "Your name cannot be listed here.";
  if (PlainRecordNumber(context.callerRecord).empty()) {
    return "The board gave the door no usable record number for you.";
  }
  return "";
}

void AddListing(Platform& platform, const DoorContext& context, const DoorConfig& config,
                ListingRecord& working) {
  if (const std::string refusal = AddRefusal(context); !refusal.empty()) {
    Refuse(platform, context, refusal);
    return;
  }
  int answer = '0';
  while (answer != 'Y') {
    ShowDisplayFile(platform, context, "Enter.ans");
    ShowForm(platform, context, working, FieldMode::Enter);
    DoorWrite(platform, context, "\x1b[13;1H");
    DoorWrite(platform, context, "Is This What You Want? (Y/n/q): ");
    answer = std::toupper(DoorReadKey(platform, context));
    if (answer == 'Q') return;
  }

  if (!StoreListing(platform, context, config, working)) {
    Refuse(platform, context, "You have as many listings as the list can hold.");
  }
}

}  // namespace dialbook
