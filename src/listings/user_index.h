// The user index, Users.Idx: one three-line entry per caller who has
// listings (name, record number, listing count), then "~~~~". Read entry by
// entry, and replaced as a whole by a new copy written to Temp.Idx.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "doorio/platform.h"
#include "doorio/record_number.h"
#include "doorio/text_file.h"
#include "listings/door_file_names.h"
#include "listings/listing_record.h"

namespace dialbook {

// Ends the index; never a user name.
inline constexpr std::string_view kIndexEnd = "~~~~";

// Whether a line where a name is expected ends the index: "~~~~", also with
// blanks after it (a hand edit's). No caller's name is read as one.
bool IsIndexEnd(std::string_view line);

// Reads Users.Idx one entry at a time, in file order, skipping "~~~~" where
// a name is expected and stopping at the end of the file (or a Ctrl-Z). A
// line ends at CR, CR LF or a lone LF: sysops' editors and scripts write
// the index with LF alone.
// Hand edits: a UTF-8 byte-order mark before the first line is read past,
// and blank lines after an end line are not entries.
// An entry the door cannot read (a record or count line that is not a
// number, a record number out of range, or the file ending after its name or
// record line) holds no listings, and problem() names its line. Checked,
// failing to open or read the index ends the program, and so does a record
// or count line that is not a number (kErrorBadNumber); a record number out
// of range is named as such instead. Unchecked, a missing index has no entries and a
// read failure ends the scan.
class IndexScanner {
 public:
  explicit IndexScanner(FailurePolicy failures, const std::string& fileName = kIndexFileName);

  // The next entry, its lines kept exactly as stored. False at the end.
  bool Next(IndexEntry& entry);
  bool isOpen() const { return file_.isOpen(); }
  // The first open or read failure (errno), 0 when none.
  int error() const { return file_.error(); }
  // The first entry so far that could not be read, as one line for the
  // sysop ("Users.Idx line 5: ..."); empty when there was none.
  const std::string& problem() const { return problem_; }
  // Of the entry Next gave last: the line its name is on (from 1), and
  // whether the file ended before its record or count line.
  int entryLine() const { return entryLine_; }
  bool cutShort() const { return cutShort_; }
  // Whether any line has been read, and whether the last line read so far
  // that the file holds is "~~~~".
  bool anyLine() const { return line_ > 0; }
  bool lastIsEnd() const { return lastIsEnd_; }
  // Whether the file began with a UTF-8 byte-order mark (an editor's).
  bool byteOrderMark() const { return byteOrderMark_; }

 private:
  std::string ReadLine();
  void Unreadable(int line, const std::string& what, bool isNumber);

  FailurePolicy failures_;
  std::string fileName_;
  TextReader file_;
  int line_ = 0;
  int entryLine_ = 0;
  bool cutShort_ = false;
  bool lastIsEnd_ = false;
  bool afterEnd_ = false;  // an end line came last, where a name was expected
  bool byteOrderMark_ = false;
  std::string problem_;
};

// The first entry whose name is exactly `userName` (case counts), searched
// from the first line of the index. Checked as IndexScanner is.
std::optional<IndexEntry> FindUserEntry(FailurePolicy failures, const std::string& userName);

// The record number that names the entry's listing files: its record line
// read as ReadIndexNumber reads it. Nothing when the line is not a number;
// a blank line is none either.
std::optional<RecordNumber> EntryRecordNumber(const IndexEntry& entry);

// The one spelling of the entry's listing files everywhere (View, the
// bulletins, Add, Edit and Delete): the record number in plain decimal, so
// " 57", "057" and "+57" all give "57". "" when the record line is not a
// number; such an entry holds no listings.
std::string RecordNumberText(const IndexEntry& entry);

// The first line of the index that the door cannot read, for the sysop; ""
// when every entry can be read. A change is refused while there is one: the
// door never rewrites an index it cannot read on a guess.
std::string IndexProblem(FileSystem& files);

// The largest listing count among the entries whose listing files carry
// `record`, leaving out the first entry named `callerName`: the listing
// files 1 to that count belong to another entry, which a change of the
// caller's must never write over or move.
int OtherEntriesCount(FileSystem& files, const std::string& callerName, RecordNumber record);

// Creates Temp.Idx for a new index. The file is flushed to disk when it is
// closed, so that ReplaceIndex never puts a file in place whose content could
// still be lost. 0 or errno; checked when `temp` is.
int CreateTempIndex(TextWriter& temp);

// The bytes an editor puts before the first line (UTF-8's byte-order mark):
// read past before the first name, never part of it.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Writes the entry's three lines as they are.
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
