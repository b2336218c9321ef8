#include "store/changes/plan_listings.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>
#include <string_view>

#include "doorio/file_ops.h"
#include "listings/ftn_address.h"
#include "listings/listing_files.h"
#include "listings/listing_names.h"
#include "listings/user_index.h"
#include "store/changes/add_steps.h"
#include "store/changes/batch_steps.h"
#include "store/changes/delete_steps.h"
#include "store/changes/id_change.h"
#include "store/changes/replace_steps.h"

namespace dialbook {
namespace {

using Records = std::set<std::string, std::less<>>;

// What one index says of the records a plan names.
struct RecordCounts {
  std::map<std::string, int, std::less<>> most;  // the most listings an entry of the record counts
  Records callers;  // records that an entry of a caller here has (not another board's)

  int Counted(std::string_view record) const {
    const auto found = most.find(record);
    return found == most.end() ? 0 : found->second;
  }
  bool Caller(std::string_view record) const { return callers.find(record) != callers.end(); }
};

// 0, or the errno of a failed open or read; a missing index has no entries.
int ReadCounts(FileSystem& files, const std::string& file, const Records& records, RecordCounts& counts) {
  IndexScanner scanner(Unchecked(files), file);
  IndexEntry entry;
  while (scanner.Next(entry)) {
    const std::string record = RecordNumberText(entry);
    if (records.find(record) == records.end()) continue;
    int& most = counts.most[record];
    most = std::max(most, static_cast<int>(entry.listingCount));
    if (!RemoteOwnerOf(entry.userName)) counts.callers.insert(record);
  }
  return scanner.error() == ENOENT ? 0 : scanner.error();
}

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// A run of one record's listings as the sysop reads it, with its verb.
std::string Span(const std::string& record, int first, int last) {
  const std::string from = Quoted(ListingFileName(record, first));
  return first == last ? from + " is" : from + " to " + Quoted(ListingFileName(record, last)) + " are";
}

// The plan is walked twice: once for the records it names, then, with the
// indexes read for those alone, for what each listing must be in them.
class Fit {
 public:
  bool collecting = true;
  Records records;
  bool hasOld = false;  // Temp.Idx is there: Users.Idx is still the old index
  RecordCounts old, now;
  std::string mismatch;  // the first listing that does not fit

  const char* NowName() const { return hasOld ? kTempIndexFileName : kIndexFileName; }

  // A listing the change counts anew (Add's, an import's of old).
  void New(const std::string& listing) {
    const std::optional<ListingFileParts> parts = ListingFileNameParts(listing);
    if (!parts || Collected(parts->record) || !mismatch.empty()) return;
    if (now.Counted(parts->record) < parts->number) {
      mismatch = Quoted(listing) + " is to be counted, but " + NowName() + " does not count it";
    } else if (hasOld && old.Counted(parts->record) >= parts->number) {
      mismatch = Quoted(listing) + " is new, but " + kIndexFileName + " counts it already";
    }
  }

  // A counted listing rewritten where it stands (the ids given).
  void Rewritten(const std::string& listing) {
    const std::optional<ListingFileParts> parts = ListingFileNameParts(listing);
    if (!parts || Collected(parts->record) || !mismatch.empty()) return;
    if (now.Counted(parts->record) < parts->number &&
        (!hasOld || old.Counted(parts->record) < parts->number)) {
      mismatch = Quoted(listing) + " is rewritten, but " + kIndexFileName + " does not count it";
    }
  }

  // An import's run of one owner's listings: all new, or all rewritten.
  void Range(const NewListings& listings) {
    if (Collected(listings.record) || !mismatch.empty()) return;
    const int counted = now.Counted(listings.record);
    const int before = old.Counted(listings.record);
    if (counted < listings.last) {
      mismatch = Span(listings.record, listings.first, listings.last) + " to be counted, but " +
                 NowName() + " counts " + std::to_string(counted) + " of record " +
                 listings.record + "'s listings";
    } else if (hasOld && listings.last > before && listings.first <= before) {
      mismatch = Span(listings.record, listings.first, listings.last) + " written anew, but " +
                 kIndexFileName + " counts " + std::to_string(before) + " of record " +
                 listings.record + "'s listings: neither all new nor all there already";
    }
  }

  // An owner's listings taken out and the later ones moved down.
  void Shrink(const std::string& record, int from, int to) {
    if (Collected(record) || !mismatch.empty()) return;
    const int counted = now.Counted(record);
    if (counted == to && (!hasOld || old.Counted(record) == from)) return;
    mismatch = "record " + record + "'s listings go from " + std::to_string(from) + " to " +
               std::to_string(to) + ", but " +
               (hasOld ? std::string(kIndexFileName) + " counts " + std::to_string(old.Counted(record)) +
                             " and " + kTempIndexFileName + " " + std::to_string(counted)
                       : std::string(kIndexFileName) + " counts " + std::to_string(counted));
  }

  // Another board's listing written or erased: never a caller's here, and
  // one erased is one the new index no longer counts.
  void OtherBoards(const std::string& listing, bool erased) {
    const std::optional<ListingFileParts> parts = ListingFileNameParts(listing);
    if (!parts || Collected(parts->record) || !mismatch.empty()) return;
    if (now.Caller(parts->record) || (hasOld && old.Caller(parts->record))) {
      mismatch = Quoted(listing) + " is a caller's here, not another board's";
    } else if (erased && now.Counted(parts->record) >= parts->number) {
      mismatch = Quoted(listing) + " is to be erased, but " + NowName() + " counts it";
    }
  }

 private:
  bool Collected(std::string_view record) {
    if (collecting) records.emplace(record);
    return collecting;
  }
};

void Walk(const JournalRecord& plan, Fit& fit) {
  switch (plan.type) {
    case JournalRecordType::kAddPlan:
      if (const std::optional<AddPlan> add = DecodeAddPlan(plan.payload)) fit.New(add->listing);
      break;
    case JournalRecordType::kImportPlan:
      if (const auto adds = DecodeImportPlan(plan.payload)) {
        for (const AddPlan& add : *adds) fit.New(add.listing);
      }
      break;
    case JournalRecordType::kIdsPlan:
      if (const auto ids = DecodeIdsPlan(plan.payload)) {
        for (const AddPlan& id : *ids) fit.Rewritten(id.listing);
      }
      break;
    case JournalRecordType::kImportRanges:
      if (ValidImportRanges(plan.payload)) {
        EachImportRange(plan.payload, [&fit](const NewListings& listings) { fit.Range(listings); });
      }
      break;
    case JournalRecordType::kDeletePlan:
      if (const std::optional<DeletePlan> del = DecodeDeletePlan(plan.payload)) {
        fit.Shrink(del->record, del->count, del->count - 1);
      }
      break;
    case JournalRecordType::kRemovePlan:
      if (const std::optional<RemovePlan> remove = DecodeRemovePlan(plan.payload)) {
        for (const RemovedListings& owner : remove->owners) {
          fit.Shrink(owner.record, owner.count, owner.count - static_cast<int>(owner.removed.size()));
        }
      }
      break;
    case JournalRecordType::kReplacePlan:
      if (const std::optional<ReplacePlan> replace = DecodeReplacePlan(plan.payload)) {
        for (const auto& [staged, target] : replace->renames) fit.OtherBoards(target, false);
        for (const std::string& name : replace->erased) fit.OtherBoards(name, true);
      }
      break;
    case JournalRecordType::kBegin:
    case JournalRecordType::kDeleteMoved:
    case JournalRecordType::kOutbox:
      break;
  }
}

}  // namespace

PlanFit CheckPlanListings(FileSystem& files, const JournalRecord& plan) {
  Fit fit;
  Walk(plan, fit);
  if (fit.records.empty()) return {};
  fit.hasOld = NameTaken(files, kTempIndexFileName);
  const std::string now = fit.hasOld ? kTempIndexFileName : kIndexFileName;
  if (int error = ReadCounts(files, now, fit.records, fit.now)) return {"", error, now};
  if (fit.hasOld) {
    if (int error = ReadCounts(files, kIndexFileName, fit.records, fit.old)) {
      return {"", error, kIndexFileName};
    }
  }
  fit.collecting = false;
  Walk(plan, fit);
  return {fit.mismatch, 0, ""};
}

}  // namespace dialbook
