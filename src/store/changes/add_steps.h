// Add's file steps once its new files are whole on the disk: the new
// listing file (written under a name of its own) and Temp.Idx are renamed
// into place, listing first, and the renames flushed. Safe to run again
// from wherever they stand.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doorio/file_system.h"
#include "store/changes/delete_steps.h"

namespace dialbook {

struct AddPlan {
  std::string staged;   // the new listing as written
  std::string listing;  // the name it takes
};

std::string EncodeAddPlan(const AddPlan& plan);
std::optional<AddPlan> DecodeAddPlan(std::string_view payload);

StepFailure RunAddSteps(FileSystem& files, const AddPlan& plan);
// Several new listings at once (--import): every one renamed into place
// before the index that counts them all.
StepFailure RunAddSteps(FileSystem& files, const std::vector<AddPlan>& plans);

}  // namespace dialbook
