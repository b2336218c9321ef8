/*
 * Turns a non-empty index problem into one report for the sysop and one refusal for the caller; an
 * empty problem returns false and shows nothing.
 */
#include "store/change_refusal.h"

#include "doorio/door_io.h"
#include "store/changes/change_session.h"

namespace dialbook {

bool RefuseUnreadableIndex(Platform& platform, const DoorContext& context,
                           const std::string& problem) {
  if (problem.empty()) return false;
  const std::string report = problem + "; nothing is changed until the sysop mends it";
  ScreenWriteLn(platform, report);
  platform.ErrorReport(report);
  RefuseChange(platform, context, "The list needs the sysop; nothing was changed.");
  return true;
}

}  // namespace dialbook
