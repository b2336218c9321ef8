// The user index, Users.Idx: one three-line entry per caller who has
// listings (name, record number, listing count), then "~~~~". Read entry by
// entry, and replaced as a whole by a new copy written to Temp.Idx.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "doorio/platform.h"
#include "doorio/text_file.h"
#include "store/listing_record.h"

namespace dialbook {

inline constexpr const char* kIndexFileName = "Users.Idx";
inline constexpr const char* kTempIndexFileName = "Temp.Idx";
// Ends the index; never a user name.
inline constexpr std::string_view kIndexEnd = "~~~~";

// A whole number as the index holds it: 16-bit signed decimal, leading blanks
// skipped, an optional sign, trailing blanks allowed. A blank line reads as 0.
// Nothing when the line holds anything else or the value is out of range.
std::optional<int16_t> ParseIndexNumber(std::string_view line);

// Reads Users.Idx one entry at a time, in file order, skipping "~~~~" where
// a name is expected and stopping at the end of the file (or a Ctrl-Z).
// With `checkedOn`, failing to open or read the index ends the program, and
// so does a listing count that is not a number (kErrorBadNumber). Without it,
// a missing index has no entries, a read failure ends the scan, and a count
// that is not a number reads as 0.
class IndexScanner {
 public:
  explicit IndexScanner(Platform* checkedOn, const std::string& fileName = kIndexFileName);

  // The next entry, its record line kept exactly as stored. False at the end.
  bool Next(IndexEntry& entry);
  bool isOpen() const { return file_.isOpen(); }
  // The first open or read failure (errno), 0 when none.
  int error() const { return file_.error(); }

 private:
  Platform* checkedOn_;
  std::string fileName_;
  TextReader file_;
};

// The first entry whose name is exactly `userName` (case counts), searched
// from the first line of the index. Checked as IndexScanner is.
std::optional<IndexEntry> FindUserEntry(Platform* checkedOn, const std::string& userName);

// The record number that Add, Edit and Delete name the entry's listing files
// with: the record line as a number in plain decimal (" 57" gives "57"), or
// the line as it stands when it is not a number.
std::string RecordNumberText(const IndexEntry& entry);

// Creates Temp.Idx for a new index. The file is flushed to disk when it is
// closed, so that ReplaceIndex never puts a file in place whose content could
// still be lost. 0 or errno; checked when `temp` is.
int CreateTempIndex(TextWriter& temp);

// Writes the entry's three lines: the name and the record line as they are,
// the count in plain decimal.
void IndexCopy(TextWriter& temp, const IndexEntry& entry);

// Writes the "~~~~" line that ends an index.
void EndIndex(TextWriter& temp);

// Puts the closed, complete Temp.Idx in the place of Users.Idx (whatever the
// case of its name) in one rename. When that fails the old index stays in
// use and Temp.Idx keeps the new one: "Temp File Erase Failure!" (the old
// index could not be replaced) and then "Temp File Rename Failure!" go to the
// local screen, or only the second when Temp.Idx is not there at all. Neither
// stops the caller's operation.
void ReplaceIndex(Platform& platform);

}  // namespace dialbook
