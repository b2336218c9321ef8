#include "store/delete_steps.h"

#include <cerrno>

#include "doorio/file_ops.h"
#include "doorio/file_system.h"
#include "store/listing_files.h"
#include "store/user_index.h"

namespace dialbook {
namespace {

// Split at LF, the payload's own line end.
std::optional<std::string_view> Line(std::string_view& rest) {
  const std::size_t end = rest.find('\n');
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view line = rest.substr(0, end);
  rest.remove_prefix(end + 1);
  return line;
}

bool Taken(const std::string& name) { return NameTaken(name); }

}  // namespace

std::string EncodeDeletePlan(const DeletePlan& plan) {
  return plan.record + "\n" + std::to_string(plan.choice) + "\n" + std::to_string(plan.count) +
         "\n";
}

std::optional<DeletePlan> DecodeDeletePlan(std::string_view payload) {
  const auto record = Line(payload);
  const auto choice = record ? Line(payload) : std::nullopt;
  const auto count = choice ? Line(payload) : std::nullopt;
  if (!count || !payload.empty()) return std::nullopt;
  const std::optional<int16_t> k = ParseIndexNumber(*choice);
  const std::optional<int16_t> c = ParseIndexNumber(*count);
  if (!k || !c || *k < 1 || *k > *c || record->empty()) return std::nullopt;
  return DeletePlan{std::string(*record), *k, *c};
}

std::string MovingName(const std::string& record, int n) {
  return ListingFileName(record, n) + ".moving";
}

std::string MissingForDelete(const DeletePlan& plan) {
  for (int n = plan.choice + 1; n <= plan.count; ++n) {
    const std::string name = ListingFileName(plan.record, n);
    if (!FileExists(name)) return name;
  }
  return "";
}

StepFailure RunDeleteSteps(ChangeJournal& journal, const DeletePlan& plan, bool moved) {
  const std::string& record = plan.record;
  if (plan.choice == plan.count) {
    // Nothing moves: the last listing's file goes.
    const std::string name = ResolveName(ListingFileName(record, plan.count));
    if (int error = Files().Unlink(name); error != 0 && error != ENOENT) {
      return {error, "erase", name};
    }
  } else {
    if (!moved) {
      // Round one: no name a listing still needs is taken, so the renames
      // may reach the disk in any order.
      for (int n = plan.choice; n < plan.count; ++n) {
        const std::string moving = MovingName(record, n);
        if (Taken(moving)) continue;  // moved before a crash
        const std::string from = ResolveName(ListingFileName(record, n + 1));
        if (int error = Files().Rename(from, moving)) return {error, "rename", from};
      }
      if (int error = Files().SyncDirectory(".")) return {error, "flush directory", "."};
      if (int error = journal.Append(JournalRecordType::kDeleteMoved, "")) {
        return {error, "write", kJournalFileName};
      }
    }
    // Round two: each moving name to its new number, the first over the
    // deleted listing's file, the others to names round one freed.
    for (int n = plan.choice; n < plan.count; ++n) {
      const std::string moving = MovingName(record, n);
      if (!Taken(moving)) continue;  // already in place
      const std::string to = n == plan.choice ? ResolveName(ListingFileName(record, n))
                                              : ListingFileName(record, n);
      if (int error = Files().Rename(moving, to)) return {error, "rename", moving};
    }
  }
  // Temp.Idx is gone only when it was already put in place.
  if (Taken(kTempIndexFileName)) {
    const std::string index = ResolveName(kIndexFileName);
    if (int error = Files().Rename(kTempIndexFileName, index)) {
      return {error, "rename", kTempIndexFileName};
    }
  }
  if (int error = Files().SyncDirectory(".")) return {error, "flush directory", "."};
  return {};
}

}  // namespace dialbook
