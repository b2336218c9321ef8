/*
 * Writes an add plan as two newline-ended lines, reads it back strictly, and carries plans out by
 * renaming staged files and then placing the index, stopping at the first rename that fails.
 */
#include "store/changes/add_steps.h"

#include "doorio/file_ops.h"
#include "doorio/file_system.h"
#include "listings/user_index.h"

namespace dialbook {

std::string EncodeAddPlan(const AddPlan& plan) { return plan.staged + "\n" + plan.listing + "\n"; }

std::optional<AddPlan> DecodeAddPlan(std::string_view payload) {
  const std::size_t first = payload.find('\n');
  if (first == std::string_view::npos || first == 0) return std::nullopt;
  const std::size_t second = payload.find('\n', first + 1);
  // The second newline must be the last byte and the second name not empty: "a\nb\n" passes, while
  // "a\nb", "a\n\n" and "a\nb\nc\n" are refused.
  if (second != payload.size() - 1 || second == first + 1) return std::nullopt;
  return AddPlan{std::string(payload.substr(0, first)),
                 std::string(payload.substr(first + 1, second - first - 1))};
}

StepFailure RunAddSteps(FileSystem& files, const AddPlan& plan) { return RunAddSteps(files, std::vector<AddPlan>{plan}); }

StepFailure RunAddSteps(FileSystem& files, const std::vector<AddPlan>& plans) {
  // The listings come before the index that counts them; each rename is
  // done only while its source is still there.
  for (const AddPlan& plan : plans) {
    if (NameTaken(files, plan.staged)) {
      if (int error = files.Rename(plan.staged, plan.listing)) {
        return {error, "rename", plan.staged};
      }
    }
  }
  return PlaceNewIndex(files);
}

}  // namespace dialbook
