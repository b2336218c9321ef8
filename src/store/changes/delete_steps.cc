#include "store/changes/delete_steps.h"

#include <algorithm>
#include <cerrno>

#include "doorio/file_ops.h"
#include "doorio/file_system.h"
#include "doorio/record_number.h"
#include "listings/listing_files.h"
#include "listings/listing_names.h"
#include "listings/user_index.h"
#include "store/changes/journal_format.h"

namespace dialbook {
namespace {

bool Taken(FileSystem& files, const std::string& name) { return NameTaken(files, name); }

}  // namespace

std::string EncodeDeletePlan(const DeletePlan& plan) {
  return plan.record + "\n" + std::to_string(plan.choice) + "\n" + std::to_string(plan.count) +
         "\n";
}

std::optional<DeletePlan> DecodeDeletePlan(std::string_view payload) {
  const auto record = PayloadLine(payload);
  const auto choice = record ? PayloadLine(payload) : std::nullopt;
  const auto count = choice ? PayloadLine(payload) : std::nullopt;
  if (!count || !payload.empty()) return std::nullopt;
  const IndexNumber k = ReadIndexNumber(*choice);
  const IndexNumber c = ReadIndexNumber(*count);
  if (!k || !c || k.value < 1 || k.value > c.value || record->empty()) return std::nullopt;
  return DeletePlan{std::string(*record), k.value, c.value};
}

std::string MovingName(const std::string& record, int n) {
  return ListingFileName(record, n) + std::string(kMovingMark);
}

std::string MissingForDelete(FileSystem& files, const DeletePlan& plan) {
  for (int n = plan.choice + 1; n <= plan.count; ++n) {
    const std::string name = ListingFileName(plan.record, n);
    if (!FileExists(files, name)) return name;
  }
  return "";
}

StepFailure RunDeleteSteps(ChangeJournal& journal, const DeletePlan& plan, bool moved) {
  if (StepFailure failure = RunDeleteMoves(journal, plan.record, {plan.choice}, plan.count, moved, "");
      failure.error != 0) {
    return failure;
  }
  return PlaceNewIndex(journal.files());
}

namespace {

// Each later listing's old number and the number it moves down to.
std::vector<std::pair<int, int>> Moves(const std::vector<int>& removed, int count) {
  std::vector<std::pair<int, int>> moves;
  std::size_t below = 0;  // removed listings numbered below n
  for (int n = removed.front(); n <= count; ++n) {
    if (below < removed.size() && removed[below] == n) {
      ++below;
      continue;
    }
    moves.emplace_back(n, n - static_cast<int>(below));
  }
  return moves;
}

}  // namespace

StepFailure RunDeleteMoves(ChangeJournal& journal, const std::string& record,
                           const std::vector<int>& removed, int count, bool moved,
                           std::string_view movedTag) {
  FileSystem& files = journal.files();
  const auto isRemoved = [&removed](int n) {
    return std::find(removed.begin(), removed.end(), n) != removed.end();
  };
  const std::vector<std::pair<int, int>> moves = Moves(removed, count);
  if (!moves.empty()) {
    if (!moved) {
      // Round one: no name a listing still needs is taken, so the renames
      // may reach the disk in any order.
      for (const auto& [from, to] : moves) {
        const std::string moving = MovingName(record, to);
        // Moved before a crash only when the listing is no longer under its
        // own name: a moving name beside it is a stale file, renamed over.
        if (Taken(files, moving) && !Taken(files, ListingFileName(record, from))) continue;
        const std::string name = ResolveName(files, ListingFileName(record, from));
        if (int error = files.Rename(name, moving)) return {error, "rename", name};
      }
      if (int error = files.SyncDirectory(".")) return {error, "flush directory", "."};
      if (int error = journal.Append(JournalRecordType::kDeleteMoved, movedTag)) {
        return {error, "write", kJournalFileName};
      }
    }
    // Round two: each moving name to its new number, over a removed
    // listing's file or to a name round one freed.
    for (const auto& [from, to] : moves) {
      const std::string moving = MovingName(record, to);
      if (!Taken(files, moving)) continue;  // already in place
      const std::string target = isRemoved(to) ? ResolveName(files, ListingFileName(record, to))
                                               : ListingFileName(record, to);
      if (int error = files.Rename(moving, target)) return {error, "rename", moving};
    }
  }
  // The removed listings past the new count: no listing moved over them.
  const int left = count - static_cast<int>(removed.size());
  for (int n : removed) {
    if (n <= left) continue;
    const std::string name = ResolveName(files, ListingFileName(record, n));
    if (int error = files.Unlink(name); error != 0 && error != ENOENT) {
      return {error, "erase", name};
    }
  }
  return {};
}

std::string MissingForMoves(FileSystem& files, const std::string& record,
                            const std::vector<int>& removed, int count) {
  for (const auto& [from, to] : Moves(removed, count)) {
    if (!Taken(files, MovingName(record, to)) && !FileExists(files, ListingFileName(record, from))) {
      return ListingFileName(record, from);
    }
  }
  return "";
}

StepFailure PlaceNewIndex(FileSystem& files) {
  // Temp.Idx is gone only when it was already put in place.
  if (Taken(files, kTempIndexFileName)) {
    const std::string index = ResolveName(files, kIndexFileName);
    if (int error = files.Rename(kTempIndexFileName, index)) {
      return {error, "rename", kTempIndexFileName};
    }
  }
  if (int error = files.SyncDirectory(".")) return {error, "flush directory", "."};
  return {};
}

}  // namespace dialbook
