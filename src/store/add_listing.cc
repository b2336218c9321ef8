#include "store/add_listing.h"

#include <cctype>

#include "bulletins/rewrite_bulletins.h"
#include "doorio/checked.h"
#include "doorio/display_file.h"
#include "doorio/door_io.h"
#include "doorio/file_ops.h"
#include "form/listing_form.h"
#include "store/change_journal.h"
#include "store/change_lock.h"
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
  ChangeLock lock(platform);
  RecoverChange(platform, config);
  ChangeJournal journal;
  Check(platform, journal.Begin(AddJournal()), kJournalFileName);
  const IndexChange change =
      WriteTempIndex(&platform, context.callerName, PlainRecordNumber(context.callerRecord), +1);
  if (change.full) {
    (void)EraseFile(kTempIndexFileName);  // a copy of the old index, not used
    journal.End();
    return false;
  }
  // The listing file comes before the index that counts it: a door killed
  // in between leaves a file past the count, never a count without a file.
  // A new number: no counted listing has the name, so it is written as
  // spelled rather than looked for among thousands of files.
  WriteListing(platform,
               ListingFileName(RecordNumberText(change.entry), change.entry.listingCount),
               working, NameLookup::kExact);
  ReplaceIndex(platform);
  RewriteBulletins(platform, config, working);
  journal.End();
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
