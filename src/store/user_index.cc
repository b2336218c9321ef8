#include "store/user_index.h"

#include <limits>
#include <utility>

#include "doorio/checked.h"
#include "doorio/door_io.h"
#include "doorio/file_ops.h"

namespace dialbook {
namespace {

bool IsBlank(char ch) { return ch == ' ' || ch == '\t'; }

}  // namespace

std::optional<int16_t> ParseIndexNumber(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && IsBlank(line[at])) ++at;
  std::size_t end = line.size();
  while (end > at && IsBlank(line[end - 1])) --end;
  if (at == end) return 0;
  bool negative = false;
  if (line[at] == '+' || line[at] == '-') negative = line[at++] == '-';
  if (at == end) return std::nullopt;
  long value = 0;
  for (; at < end; ++at) {
    if (line[at] < '0' || line[at] > '9') return std::nullopt;
    value = value * 10 + (line[at] - '0');
    if (value > 32768) return std::nullopt;  // past every 16-bit value
  }
  if (negative) value = -value;
  if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max()) {
    return std::nullopt;
  }
  return static_cast<int16_t>(value);
}

IndexScanner::IndexScanner(Platform* checkedOn, const std::string& fileName)
    : checkedOn_(checkedOn), fileName_(fileName), file_(checkedOn) {
  file_.Open(fileName_);
}

bool IndexScanner::Next(IndexEntry& entry) {
  for (;;) {
    if (file_.AtEnd()) return false;
    std::string name = file_.ReadLine();
    if (name == kIndexEnd) continue;
    entry.userName = std::move(name);
    entry.userRecord = file_.ReadLine();
    const std::optional<int16_t> count = ParseIndexNumber(file_.ReadLine());
    if (!count && checkedOn_ != nullptr) Check(*checkedOn_, kErrorBadNumber, fileName_);
    entry.listingCount = count.value_or(0);
    // A read that failed within the entry leaves it incomplete: not an entry.
    return file_.error() == 0;
  }
}

std::optional<IndexEntry> FindUserEntry(Platform* checkedOn, const std::string& userName) {
  IndexScanner index(checkedOn);
  IndexEntry entry;
  while (index.Next(entry)) {
    if (entry.userName == userName) return entry;
  }
  return std::nullopt;
}

std::string RecordNumberText(const IndexEntry& entry) {
  const std::optional<int16_t> number = ParseIndexNumber(entry.userRecord);
  return number ? std::to_string(*number) : entry.userRecord;
}

int CreateTempIndex(TextWriter& temp) {
  // Temp.Idx is the door's own file, only ever named by the door.
  // It takes the place of Users.Idx, so it takes its permission bits too.
  return temp.Create(kTempIndexFileName, WriteMode::kSynced, NameLookup::kExact, kIndexFileName);
}

void IndexCopy(TextWriter& temp, const IndexEntry& entry) {
  temp.WriteLine(entry.userName);
  temp.WriteLine(entry.userRecord);
  temp.WriteLine(std::to_string(entry.listingCount));
}

void EndIndex(TextWriter& temp) { temp.WriteLine(kIndexEnd); }

void ReplaceIndex(Platform& platform) {
  // The design erased Users.Idx and then renamed Temp.Idx: a crash or a
  // hang-up between the two left no index at all, and every later Add,
  // Delete and bulletin ended the program. One rename over the old index
  // leaves either the old or the new one, whole, whatever happens.
  if (RenameFile(kTempIndexFileName, kIndexFileName) == 0) return;
  // The rename stands for the old erase too: with the new index there to
  // put in place, it was the old one that could not be replaced.
  if (FileExists(kTempIndexFileName)) ScreenWriteLn(platform, "Temp File Erase Failure!");
  ScreenWriteLn(platform, "Temp File Rename Failure!");
}

}  // namespace dialbook
