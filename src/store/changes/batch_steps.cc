#include "store/changes/batch_steps.h"

#include "doorio/record_number.h"
#include "listings/user_index.h"
#include "store/changes/journal_format.h"

namespace dialbook {
namespace {

// A listing number or count: 1 to 32767.
std::optional<int> Number(std::string_view text) {
  const IndexNumber value = ReadIndexNumber(text);
  if (!value || value.value < 1 || text.find_first_not_of("0123456789") != text.npos) {
    return std::nullopt;
  }
  return value.value;
}

}  // namespace

std::string EncodeRemovePlan(const RemovePlan& plan) {
  std::string payload;
  for (const RemovedListings& owner : plan.owners) {
    payload += owner.record + " " + std::to_string(owner.count) + " ";
    for (std::size_t i = 0; i < owner.removed.size(); ++i) {
      payload += (i == 0 ? "" : ",") + std::to_string(owner.removed[i]);
    }
    payload += "\n";
  }
  return payload;
}

std::optional<RemovePlan> DecodeRemovePlan(std::string_view payload) {
  RemovePlan plan;
  std::set<std::string> records;
  while (!payload.empty()) {
    std::optional<std::string_view> line = PayloadLine(payload);
    if (!line) return std::nullopt;
    const std::size_t first = line->find(' ');
    const std::size_t second = first == line->npos ? line->npos : line->find(' ', first + 1);
    if (second == line->npos || first == 0) return std::nullopt;
    RemovedListings owner;
    owner.record = std::string(line->substr(0, first));
    const std::optional<int> count = Number(line->substr(first + 1, second - first - 1));
    if (!count || !records.insert(owner.record).second) return std::nullopt;
    owner.count = *count;
    std::string_view numbers = line->substr(second + 1);
    for (;;) {
      const std::size_t comma = numbers.find(',');
      const std::optional<int> n = Number(numbers.substr(0, comma));
      if (!n || *n > owner.count || (!owner.removed.empty() && *n <= owner.removed.back())) {
        return std::nullopt;
      }
      owner.removed.push_back(*n);
      if (comma == numbers.npos) break;
      numbers.remove_prefix(comma + 1);
    }
    plan.owners.push_back(std::move(owner));
  }
  if (plan.owners.empty()) return std::nullopt;
  return plan;
}

StepFailure RunRemoveSteps(ChangeJournal& journal, const RemovePlan& plan,
                           const std::set<std::string>& moved) {
  for (const RemovedListings& owner : plan.owners) {
    if (StepFailure failure = RunDeleteMoves(journal, owner.record, owner.removed, owner.count,
                                             moved.count(owner.record) > 0, owner.record);
        failure.error != 0) {
      return failure;
    }
  }
  return PlaceNewIndex();
}

std::string MissingForRemove(const RemovePlan& plan, const std::set<std::string>& moved) {
  for (const RemovedListings& owner : plan.owners) {
    if (moved.count(owner.record)) continue;
    if (std::string missing = MissingForMoves(owner.record, owner.removed, owner.count);
        !missing.empty()) {
      return missing;
    }
  }
  return "";
}

std::string EncodeImportPlan(const std::vector<AddPlan>& plans) {
  std::string payload;
  for (const AddPlan& plan : plans) payload += EncodeAddPlan(plan);
  return payload;
}

std::optional<std::vector<AddPlan>> DecodeImportPlan(std::string_view payload) {
  std::vector<AddPlan> plans;
  while (!payload.empty()) {
    const std::size_t first = payload.find('\n');
    const std::size_t second = first == payload.npos ? payload.npos : payload.find('\n', first + 1);
    if (second == payload.npos) return std::nullopt;
    const std::optional<AddPlan> plan = DecodeAddPlan(payload.substr(0, second + 1));
    if (!plan) return std::nullopt;
    plans.push_back(*plan);
    payload.remove_prefix(second + 1);
  }
  if (plans.empty()) return std::nullopt;
  return plans;
}

}  // namespace dialbook
