/*
 * Encodes, checks and carries out the plans for removing or importing many listings as one change.
 * A remove plan is decoded into a list of owners, whose moves run one owner after another. Import
 * has two forms: pairs of staged and final names, decoded into a vector, and number ranges, parsed
 * again from the text on each walk. Both step runners return at the first failure, before
 * PlaceNewIndex, so the index is not placed ahead of listing files that could not be moved.
 */
#include "store/changes/batch_steps.h"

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

// A listing number or count: 1 to 32767.
std::optional<int> Number(std::string_view text) {
  const IndexNumber value = ReadIndexNumber(text);
  // The digit check stands beside the range check, so text such as "+5" or "5 " is refused
  // whatever ReadIndexNumber makes of it.
  if (!value || value.value < 1 || text.find_first_not_of("0123456789") != text.npos) {
    return std::nullopt;
  }
  return value.value;
}

}  // namespace

std::string EncodeRemovePlan(const RemovePlan& plan) {
  std::string payload;
  for (const RemovedListings& owner : plan.owners) {
    // Record 57 with a count of 5, losing listings 2 and 4, becomes the line "57 5 2,4".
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
    // PayloadLine has to take the line off the front of `payload`, since nothing else in this loop
    // shortens it.
    std::optional<std::string_view> line = PayloadLine(payload);
    if (!line) return std::nullopt;
    const std::size_t first = line->find(' ');
    const std::size_t second = first == line->npos ? line->npos : line->find(' ', first + 1);
    if (second == line->npos || first == 0) return std::nullopt;
    RemovedListings owner;
    owner.record = std::string(line->substr(0, first));
    const std::optional<int> count = Number(line->substr(first + 1, second - first - 1));
    // The insert fails for a record met on an earlier line, so one plan cannot run the same
    // owner's moves twice.
    if (!count || !records.insert(owner.record).second) return std::nullopt;
    owner.count = *count;
    std::string_view numbers = line->substr(second + 1);
    for (;;) {
      const std::size_t comma = numbers.find(',');
      const std::optional<int> n = Number(numbers.substr(0, comma));
      // Numbers must rise strictly and stay within the count: with a count of 5, "2,4" passes,
      // while "4,2", "2,2" and "2,6" are refused.
      if (!n || *n > owner.count || (!owner.removed.empty() && *n <= owner.removed.back())) {
        return std::nullopt;
      }
      owner.removed.push_back(*n);
      // With no comma left, the substr above took the whole rest of the line, so this was the last
      // number.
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
    // The flag is worked out for each owner, so a resumed run can pass true for owners whose first
    // round is recorded and false for the others.
    if (StepFailure failure = RunDeleteMoves(journal, owner.record, owner.removed, owner.count,
                                             moved.count(owner.record) > 0, owner.record);
        failure.error != 0) {
      return failure;
    }
  }
  return PlaceNewIndex(journal.files());
}

std::string MissingForRemove(FileSystem& files, const RemovePlan& plan,
                             const std::set<std::string>& moved) {
  for (const RemovedListings& owner : plan.owners) {
    // For these owners a file that is absent now may be one the change itself has already moved.
    if (moved.count(owner.record)) continue;
    if (std::string missing = MissingForMoves(files, owner.record, owner.removed, owner.count);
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
    // DecodeAddPlan refuses anything after its second newline, so it is handed exactly two lines,
    // both newlines included.
    const std::optional<AddPlan> plan = DecodeAddPlan(payload.substr(0, second + 1));
    if (!plan) return std::nullopt;
    plans.push_back(*plan);
    payload.remove_prefix(second + 1);
  }
  if (plans.empty()) return std::nullopt;
  return plans;
}

void AppendImportRange(std::string& payload, const NewListings& listings) {
  payload += listings.record;
  payload += ' ';
  payload += std::to_string(listings.first);
  payload += ' ';
  payload += std::to_string(listings.last);
  payload += '\n';
}

namespace {

// One line of the plan, or nothing when it is not one.
std::optional<NewListings> ImportRange(std::string_view line) {
  const std::size_t first = line.find(' ');
  const std::size_t second = first == line.npos ? line.npos : line.find(' ', first + 1);
  if (second == line.npos) return std::nullopt;
  NewListings listings;
  listings.record = std::string(line.substr(0, first));
  const std::optional<int> from = Number(line.substr(first + 1, second - first - 1));
  const std::optional<int> to = Number(line.substr(second + 1));
  // Equal ends are allowed and stand for a single listing: "57 3 3" covers listing 3 alone, "57 3
  // 5" covers 3, 4 and 5.
  if (!IsRecordNumberText(listings.record) || !from || !to || *to < *from) return std::nullopt;
  listings.first = *from;
  listings.last = *to;
  return listings;
}

// Calls `each` for every line of a plan that ValidImportRanges passed.
template <typename Each>
void ForEachImportRange(std::string_view payload, Each each) {
  while (!payload.empty()) {
    const std::optional<std::string_view> line = PayloadLine(payload);
    if (!line) return;
    // A line that does not parse is passed over without an error, which is why the payload must
    // have been checked beforehand.
    if (const std::optional<NewListings> listings = ImportRange(*line)) each(*listings);
  }
}

}  // namespace

bool ValidImportRanges(std::string_view payload) {
  if (payload.empty()) return false;
  while (!payload.empty()) {
    const std::optional<std::string_view> line = PayloadLine(payload);
    // Each line is judged alone, so a record may appear on several lines with separate ranges,
    // unlike in a remove plan.
    if (!line || !ImportRange(*line)) return false;
  }
  return true;
}

void EachImportRange(std::string_view payload, const std::function<void(const NewListings&)>& each) {
  ForEachImportRange(payload, each);
}

std::string ImportStagedName(const std::string& record, int number) {
  return ListingFileName(record, number) + std::string(kReplacementMark) + "import";
}

StepFailure RunImportSteps(FileSystem& files, std::string_view plan) {
  // The listings come before the index that counts them; each rename is
  // done only while its staged file is still there.
  StepFailure failure;
  ForEachImportRange(plan, [&files, &failure](const NewListings& listings) {
    // The walk over the lines cannot be cut short from in here, so once `failure` is set this
    // condition makes the remaining ranges do nothing, and the first error is the one kept. In a
    // second run over 3 to 5 with 3 already in place, the rename of 3 gives ENOENT and the loop
    // goes on to 4.
    for (int n = listings.first; n <= listings.last && failure.error == 0; ++n) {
      const std::string staged = ImportStagedName(listings.record, n);
      // Gone: renamed before the door that began the change was stopped.
      if (int error = files.Rename(staged, ListingFileName(listings.record, n));
          error != 0 && error != ENOENT) {
        failure = {error, "rename", staged};
      }
    }
  });
  if (failure.error != 0) return failure;
  return PlaceNewIndex(files);
}

}  // namespace dialbook
