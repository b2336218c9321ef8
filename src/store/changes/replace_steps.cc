/*
 * Turns a replace plan into journal text and back, and carries it out. Decoding takes a payload
 * whole or not at all. Running goes through renames, directory flush, erasures and new index in
 * that order and stops at the first failure; renames and erasures already done are passed over
 * when the same plan is run again.
 */
#include "store/changes/replace_steps.h"

#include <cerrno>

#include "doorio/file_ops.h"
#include "doorio/file_system.h"
#include "store/changes/journal_format.h"

namespace dialbook {

std::string EncodeReplacePlan(const ReplacePlan& plan) {
  std::string payload;
  for (const auto& [staged, target] : plan.renames) payload += "R " + staged + " " + target + "\n";
  for (const std::string& name : plan.erased) payload += "E " + name + "\n";
  return payload;
}

std::optional<ReplacePlan> DecodeReplacePlan(std::string_view payload) {
  ReplacePlan plan;
  while (const auto line = PayloadLine(payload)) {
    if (line->starts_with("R ")) {
      const std::string_view rest = line->substr(2);
      const std::size_t space = rest.find(' ');
      if (space == std::string_view::npos || space == 0 || space + 1 == rest.size()) {
        return std::nullopt;
      }
      plan.renames.emplace_back(std::string(rest.substr(0, space)), std::string(rest.substr(space + 1)));
    } else if (line->starts_with("E ") && line->size() > 2) {
      plan.erased.emplace_back(line->substr(2));
    } else {
      return std::nullopt;
    }
  }
  if (!payload.empty()) return std::nullopt;
  return plan;
}

StepFailure RunReplaceSteps(FileSystem& files, const ReplacePlan& plan) {
  for (const auto& [staged, target] : plan.renames) {
    // A staged file that is gone was renamed already.
    if (!NameTaken(files, staged)) continue;
    if (int error = files.Rename(staged, target)) return {error, "rename", staged};
  }
  // Needed even when every rename was passed over, since an earlier run may have stopped before
  // its flush. It precedes the erasures so that none of them can reach the disk while a rename is
  // lost.
  if (!plan.renames.empty()) {
    if (int error = files.SyncDirectory(".")) return {error, "flush directory", "."};
  }
  for (const std::string& name : plan.erased) {
    if (int error = files.Unlink(name); error != 0 && error != ENOENT) {
      return {error, "erase", name};
    }
  }
  // Comes last: until the listing files are settled, Temp.Idx stays as the sign that Users.Idx is
  // still the old index.
  return PlaceNewIndex(files);
}

}  // namespace dialbook
