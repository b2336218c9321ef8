#include "listings/user_index.h"

#include <algorithm>
#include <utility>

#include "doorio/checked.h"
#include "doorio/door_io.h"
#include "doorio/file_ops.h"

namespace dialbook {
namespace {

bool IsBlank(char ch) { return ch == ' ' || ch == '\t'; }

}  // namespace

bool IsIndexEnd(std::string_view line) {
  if (line.substr(0, kIndexEnd.size()) != kIndexEnd) return false;
  line.remove_prefix(kIndexEnd.size());
  return std::all_of(line.begin(), line.end(), IsBlank);
}

IndexScanner::IndexScanner(FailurePolicy failures, const std::string& fileName)
    : failures_(failures), fileName_(fileName), file_(failures) {
  // An editor's byte-order mark is no part of the first name, nor of its
  // length: a first name of the most characters a line keeps, written after
  // a mark, reads back whole.
  if (file_.Open(fileName_, LineEnds::kCrOrLf) == 0) {
    byteOrderMark_ = file_.PassMark(kByteOrderMark);
  }
}

std::string IndexScanner::ReadLine() {
  ++line_;
  return file_.ReadLine();
}

void IndexScanner::Unreadable(int line, const std::string& what, bool isNumber) {
  if (isNumber) failures_.Check(kErrorBadNumber, fileName_);
  if (problem_.empty()) problem_ = fileName_ + " line " + std::to_string(line) + ": " + what;
}

bool IndexScanner::Next(IndexEntry& entry) {
  for (;;) {
    if (file_.AtEnd()) return false;
    std::string name = ReadLine();
    if (IsIndexEnd(name)) {
      lastIsEnd_ = afterEnd_ = true;
      continue;
    }
    // What an editor leaves after the end line is no entry.
    if (afterEnd_ && name.find_first_not_of(" \t") == std::string::npos) continue;
    lastIsEnd_ = afterEnd_ = false;
    const int nameLine = line_;
    entryLine_ = nameLine;
    cutShort_ = false;
    entry.userName = std::move(name);
    const bool recordThere = !file_.AtEnd();
    entry.userRecord = ReadLine();
    const bool countThere = !file_.AtEnd();
    entry.countLine = ReadLine();
    entry.listingCount = 0;
    lastIsEnd_ = countThere ? IsIndexEnd(entry.countLine) : recordThere && IsIndexEnd(entry.userRecord);
    // A read that failed within the entry leaves it incomplete: not an entry.
    if (file_.error() != 0) return false;
    if (!recordThere || !countThere) {
      cutShort_ = true;
      Unreadable(nameLine, "the entry for \"" + entry.userName + "\" is cut short", false);
      return true;
    }
    const IndexNumber record = ReadIndexNumber(entry.userRecord);
    if (record.read == IndexNumber::Read::kOutOfRange) {
      // A number the board cannot have given: said as such, never as a file error.
      Unreadable(nameLine + 1, "the record number " + entry.userRecord + " is out of range (" +
                                   std::to_string(-kMaxRecordNumber - 1) + " to " +
                                   std::to_string(kMaxRecordNumber) + ")", false);
      return true;
    }
    if (!record) {
      Unreadable(nameLine + 1, "\"" + entry.userRecord + "\" is not a record number", true);
      return true;
    }
    const IndexNumber count = ReadIndexNumber(entry.countLine);
    if (!count) {
      Unreadable(nameLine + 2, "\"" + entry.countLine + "\" is not a listing count", true);
      return true;
    }
    // A count below 1 (a hand edit) holds no listings for every reader.
    entry.listingCount = std::max<int16_t>(count.value, 0);
    return true;
  }
}

std::optional<IndexEntry> FindUserEntry(FailurePolicy failures, const std::string& userName) {
  IndexScanner index(failures);
  IndexEntry entry;
  while (index.Next(entry)) {
    if (entry.userName == userName) return entry;
  }
  return std::nullopt;
}

std::optional<RecordNumber> EntryRecordNumber(const IndexEntry& entry) {
  const IndexNumber record = ReadIndexNumber(entry.userRecord);
  if (!record) return std::nullopt;
  return RecordNumber{record.value};
}

std::string RecordNumberText(const IndexEntry& entry) {
  const std::optional<RecordNumber> number = EntryRecordNumber(entry);
  return number ? number->Text() : "";
}

std::string IndexProblem(FileSystem& files) {
  IndexScanner index(Unchecked(files));
  IndexEntry entry;
  while (index.problem().empty() && index.Next(entry)) {
  }
  return index.problem();
}

int OtherEntriesCount(FileSystem& files, const std::string& callerName, RecordNumber record) {
  IndexScanner index(Unchecked(files));
  IndexEntry entry;
  bool callerSeen = false;
  int largest = 0;
  while (index.Next(entry)) {
    if (!callerSeen && entry.userName == callerName) {
      callerSeen = true;
      continue;
    }
    if (EntryRecordNumber(entry) == record && entry.listingCount > largest) {
      largest = entry.listingCount;
    }
  }
  return largest;
}

int CreateTempIndex(TextWriter& temp) {
  // Temp.Idx is the door's own file, only ever named by the door.
  // It takes the place of Users.Idx, so it takes its permission bits too.
  return temp.Create(kTempIndexFileName, WriteMode::kSynced, NameLookup::kExact, kIndexFileName);
}

void IndexCopy(TextWriter& temp, const IndexEntry& entry) {
  // A first name that itself begins with a byte-order mark's bytes goes
  // after one, so that the next reading takes the mark and keeps the name.
  if (temp.atStart() && entry.userName.starts_with(kByteOrderMark)) temp.Write(kByteOrderMark);
  temp.WriteLine(entry.userName);
  temp.WriteLine(entry.userRecord);
  temp.WriteLine(entry.countLine);
}

void EndIndex(TextWriter& temp) { temp.WriteLine(kIndexEnd); }

void ReplaceIndex(Platform& platform) {
  // Erasing Users.Idx before renaming Temp.Idx would leave no index at all
  // after a crash or a hang-up between the two, and every later Add, Delete
  // and bulletin would end the program. One rename over the old index leaves
  // either the old or the new one, whole, whatever happens.
  FileSystem& files = platform.Env().Files();
  if (RenameFile(files, kTempIndexFileName, kIndexFileName) == 0) return;
  // The rename stands for the old erase too: with the new index there to
  // put in place, it was the old one that could not be replaced.
  if (FileExists(files, kTempIndexFileName)) ScreenWriteLn(platform, "Temp File Erase Failure!");
  ScreenWriteLn(platform, "Temp File Rename Failure!");
}

}  // namespace dialbook
