/*
 * Copies the index entry by entry into a temporary one, changing the first entry under the
 * caller's name or adding one at the end.
 */
#include "store/index_update.h"

#include <limits>

#include "doorio/text_file.h"
#include "store/user_index.h"

namespace dialbook {

IndexChange WriteTempIndex(Platform* checkedOn, const std::string& callerName,
                           const std::string& newRecord, int change) {
  IndexChange result;
  TextWriter temp(checkedOn);
  CreateTempIndex(temp);
  IndexScanner index(checkedOn);
  IndexEntry entry;
  while (index.Next(entry)) {
    if (!result.found && entry.userName == callerName) {
      result.found = true;
      result.countBefore = entry.listingCount;
      // One more than 32767 would turn negative in the cast, and the entry would then be dropped
      // below.
      result.full = change > 0 && entry.listingCount == std::numeric_limits<int16_t>::max();
      if (!result.full) entry.listingCount = static_cast<int16_t>(entry.listingCount + change);
      result.entry = entry;
      // A count of 1 changed by -1 leaves the entry out, though `result.entry` still reports it.
      if (entry.listingCount <= 0) continue;
    }
    IndexCopy(temp, entry);
  }
  if (!result.found && change > 0) {
    result.entry = IndexEntry{callerName, newRecord, 1};
    IndexCopy(temp, result.entry);
  }
  EndIndex(temp);
  result.error = temp.Close();
  // A copy cut short by a read failure must not replace the whole index.
  if (result.error == 0) result.error = index.error();
  return result;
}

}  // namespace dialbook
