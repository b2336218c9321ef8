#include "store/changes/id_change.h"

#include <algorithm>

#include "bulletins/rendered_cache.h"
#include "doorio/file_ops.h"
#include "doorio/file_system.h"
#include "listings/listing_files.h"
#include "listings/stable_id.h"
#include "listings/user_index.h"
#include "store/changes/batch_steps.h"
#include "store/changes/change_journal.h"
#include "store/changes/outbox.h"

namespace dialbook {

std::string EncodeIdsPlan(const std::vector<AddPlan>& plans) { return EncodeImportPlan(plans); }

std::optional<std::vector<AddPlan>> DecodeIdsPlan(std::string_view payload) {
  return DecodeImportPlan(payload);
}

StepFailure RunIdSteps(FileSystem& files, const std::vector<AddPlan>& plans) {
  std::set<std::string> directories;
  for (const AddPlan& plan : plans) {
    // A listing file that is a link the sysop made keeps it: its target is
    // replaced, as Edit replaces it.
    std::string end;
    if (int error = FollowLinks(files, plan.listing, end)) return {error, "open", plan.listing};
    if (NameTaken(files, plan.staged)) {
      if (int error = files.Rename(plan.staged, end)) return {error, "rename", plan.staged};
    }
    directories.insert(DirectoryOf(end));
  }
  for (const std::string& dir : directories) {
    if (int error = files.SyncDirectory(dir)) return {error, "flush directory", dir};
  }
  return {};
}

IdsInUse GiveIdsToOldListings(Platform& platform, ListingsSeen* seen, bool keepIds) {
  FileSystem& files = platform.Env().Files();
  IdsInUse result;
  // The files without an id, each once: two entries that share a record
  // count the same files.
  std::vector<std::string> without;
  // The outputs' cache holds the id of every listing whose file has not
  // changed since the last change: only the others are read.
  EachListingId(files, [&](const std::string& name, const std::string& id) {
    if (id.empty()) without.push_back(name);
    else if (keepIds) result.ids.Add(id);
  }, SystemWallClock, seen);
  if (without.empty()) return result;
  if (!keepIds) {
    EachListingId(files, [&](const std::string&, const std::string& id) {
      if (!id.empty()) result.ids.Add(id);
    });
  }
  std::sort(without.begin(), without.end());
  without.erase(std::unique(without.begin(), without.end()), without.end());
  ListingRecord record;

  ChangeJournal journal(files);
  if (int error = journal.Begin("IDS")) {
    result.failure = {error, "create", kJournalFileName};
    return result;
  }
  std::vector<AddPlan> plans;
  std::vector<std::string> given;
  for (const std::string& name : without) {
    const std::string listing = ResolveName(files, name);
    record = ListingRecord{};
    if (!TryReadListing(files, listing, record)) continue;  // gone meanwhile: nothing to give
    record.id = NewStableId(result.ids);
    result.ids.Insert(record.id);
    given.push_back(record.id);
    plans.push_back(
        {WriteListing(platform, listing, record, NameLookup::kExact, WriteMode::kStaged), listing});
  }
  if (plans.empty()) {
    if (int error = journal.End()) result.failure = {error, "erase", kJournalFileName};
    return result;
  }
  if (int error = files.SyncDirectory(".")) {
    result.failure = {error, "flush directory", "."};
    return result;
  }
  // Where the directory is shared, a listing with its first id is news.
  if (int error = RecordOutbox(journal, given, {})) {
    result.failure = {error, "write", kJournalFileName};
    return result;
  }
  if (int error = journal.Append(JournalRecordType::kIdsPlan, EncodeIdsPlan(plans))) {
    result.failure = {error, "write", kJournalFileName};
    return result;
  }
  if (StepFailure failure = RunIdSteps(files, plans); failure.error != 0) {
    result.failure = failure;
    return result;
  }
  if (int error = journal.End()) {
    result.failure = {error, "erase", kJournalFileName};
    return result;
  }
  result.given = static_cast<int>(plans.size());
  return result;
}

}  // namespace dialbook
