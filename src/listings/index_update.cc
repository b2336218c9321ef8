#include "listings/index_update.h"

#include <limits>

#include "doorio/checked.h"
#include "doorio/text_file.h"
#include "listings/user_index.h"

namespace dialbook {

IndexChange WriteTempIndex(FailurePolicy failures, const std::string& callerName,
                           const std::string& newRecord, int change) {
  IndexChange result;
  TextWriter temp(failures);
  CreateTempIndex(temp);
  IndexScanner index(failures);
  IndexEntry entry;
  while (index.Next(entry)) {
    if (!result.found && entry.userName == callerName) {
      result.found = true;
      result.countBefore = entry.listingCount;
      result.full = change > 0 && entry.listingCount == std::numeric_limits<int16_t>::max();
      // An entry that holds none (a count below 1) has nothing to take one
      // from: it stays as it stands.
      const bool holdsNone = change < 0 && entry.listingCount == 0;
      if (!result.full && !holdsNone) {
        entry.listingCount = static_cast<int16_t>(entry.listingCount + change);
        entry.countLine = std::to_string(entry.listingCount);
      }
      result.entry = entry;
      if (entry.listingCount == 0 && !holdsNone) continue;
    }
    IndexCopy(temp, entry);
  }
  if (!result.found && change > 0) {
    result.entry = IndexEntry{callerName, newRecord, "1", 1};
    IndexCopy(temp, result.entry);
  }
  EndIndex(temp);
  result.error = temp.Close();
  // A copy cut short by a read failure must not replace the whole index.
  if (result.error == 0) result.error = index.error();
  if (result.error == 0 && !index.problem().empty()) {
    result.error = kErrorBadNumber;
    failures.Check(result.error, kIndexFileName);
  }
  return result;
}

}  // namespace dialbook
