// Users.Idx in any state: the first input byte picks the caller and the
// change (one listing more or one fewer), the rest is the index. The scan
// must give the entries an independent reading gives (a line ends at CR, CR
// LF or a lone LF; a byte-order mark before the first line, an end line with
// blanks after it and blank lines after an end are no entry; an entry cut short, or whose record or count line is not
// a number, or whose record number is out of 16 bits, holds no listings, nor
// does one whose count is below 1), a checked scan must end with the
// bad-number code exactly at the first record or count that is not a number
// (a record out of range is named, not ended on), and the Temp.Idx written for the change
// must read back as the old entries, their lines as they stood, with only
// the caller's count changed; an index with an entry that cannot be read is
// never copied.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doorio/checked.h"
#include "doorio/program_end.h"
#include "doorio/testing/fake_platform.h"
#include "fuzz_support.h"
#include "listings/index_update.h"
#include "listings/user_index.h"

namespace {

using namespace dialbook;

struct Entry {
  std::string name;
  std::string record;
  std::string countLine;
  bool cutShort = false;               // the file ends after the name or record line
  std::optional<int16_t> recordNumber;  // nothing: the line is not a number
  bool recordOutOfRange = false;        // decimal, but past 16 bits
  std::optional<int16_t> count;         // nothing: the line is not a number

  bool badNumber() const { return !cutShort && !recordOutOfRange && (!recordNumber || !count); }
  bool readable() const { return !cutShort && !recordOutOfRange && !badNumber(); }
  int16_t holds() const { return readable() && *count > 0 ? *count : 0; }
};

// A count line: blanks (space, tab) around an optional sign and decimal
// digits; a blank line is 0; the value must fit 16 bits signed (`outOfRange`
// says when it is decimal but does not).
std::optional<int16_t> ExpectedNumber(const std::string& line, bool* outOfRange = nullptr) {
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string::npos) return 0;
  std::string text = line.substr(first, line.find_last_not_of(" \t") - first + 1);
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    text.erase(0, 1);
  }
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const std::size_t nonZero = text.find_first_not_of('0');
  text = nonZero == std::string::npos ? "0" : text.substr(nonZero);
  const long value = text.size() > 5 ? 99999 : negative ? -std::stol(text) : std::stol(text);
  if (value < -32768 || value > 32767) {
    if (outOfRange != nullptr) *outOfRange = true;
    return std::nullopt;
  }
  return static_cast<int16_t>(value);
}

// "~~~~" with nothing but blanks after it ends the index.
bool EndLine(const std::string& line) {
  return line.rfind("~~~~", 0) == 0 && line.find_first_not_of(" \t", 4) == std::string::npos;
}

bool BlankLine(const std::string& line) { return line.find_first_not_of(" \t") == std::string::npos; }

std::vector<Entry> ExpectedEntries(const std::string& bytes) {
  // An editor's byte-order mark is no part of the first name, nor of the
  // characters its line keeps.
  const bool mark = bytes.rfind("\xEF\xBB\xBF", 0) == 0;
  std::vector<std::string> lines =
      fuzz::ReferenceLines(std::string_view(bytes).substr(mark ? 3 : 0), true);
  std::vector<Entry> entries;
  bool afterEnd = false;
  for (std::size_t at = 0; at < lines.size();) {
    if (EndLine(lines[at]) || (afterEnd && BlankLine(lines[at]))) {
      afterEnd = true;
      ++at;
      continue;
    }
    afterEnd = false;
    Entry entry;
    entry.name = lines[at];
    entry.record = fuzz::LineAt(lines, at + 1);
    entry.countLine = fuzz::LineAt(lines, at + 2);
    entry.cutShort = at + 2 >= lines.size();
    if (entry.record.find_first_not_of(" \t") != std::string::npos) {
      entry.recordNumber = ExpectedNumber(entry.record, &entry.recordOutOfRange);
    }
    if (entry.countLine.find_first_not_of(" \t") != std::string::npos) {
      entry.count = ExpectedNumber(entry.countLine);
    }
    entries.push_back(entry);
    at += 3;
  }
  return entries;
}

std::string Describe(const IndexEntry& entry) {
  return fuzz::Escaped(entry.userName) + " | " + fuzz::Escaped(entry.userRecord) + " | " +
         fuzz::Escaped(entry.countLine) + " holding " + std::to_string(entry.listingCount);
}

std::string Describe(const Entry& entry) {
  return fuzz::Escaped(entry.name) + " | " + fuzz::Escaped(entry.record) + " | " +
         fuzz::Escaped(entry.countLine) + " holding " + std::to_string(entry.holds());
}

void ExpectEntry(const IndexEntry& actual, const Entry& expected, const std::string& where) {
  fuzz::Expect(
      actual.userName == expected.name && actual.userRecord == expected.record &&
          actual.countLine == expected.countLine && actual.listingCount == expected.holds(),
      [&] { return where + ": entry " + Describe(actual) + ", expected " + Describe(expected); });
}

std::vector<IndexEntry> Scan(FailurePolicy failures, const std::string& fileName) {
  std::vector<IndexEntry> entries;
  IndexScanner scanner(failures, fileName);
  IndexEntry entry;
  while (scanner.Next(entry)) entries.push_back(entry);
  fuzz::Expect(scanner.error() == 0, [&] { return "scanning " + fileName + " failed"; });
  return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::EnterWorkDirectory();
  if (size == 0) return 0;
  const uint8_t selector = data[0];
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  fuzz::WriteWholeFile(kIndexFileName, bytes);
  const std::vector<Entry> expected = ExpectedEntries(bytes);

  // Unchecked: every entry, one that cannot be read holding none.
  const std::vector<IndexEntry> scanned = Scan(Unchecked(PosixFiles()), kIndexFileName);
  fuzz::Expect(scanned.size() == expected.size(), [&] {
    return std::to_string(scanned.size()) + " entries scanned, expected " +
           std::to_string(expected.size());
  });
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ExpectEntry(scanned[i], expected[i], "unchecked scan " + std::to_string(i));
  }

  // Checked: the same entries up to the first record or count that is not
  // a number, which ends the program with the bad-number code.
  std::size_t firstBad = expected.size();
  bool readable = true;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (expected[i].badNumber() && firstBad == expected.size()) firstBad = i;
    readable = readable && expected[i].readable();
  }
  {
    FakePlatform platform;
    std::size_t seen = 0;
    std::optional<int> ended;
    try {
      IndexScanner scanner(Checked(platform));
      IndexEntry entry;
      while (scanner.Next(entry)) {
        fuzz::Expect(seen < expected.size(), "checked scan gave an entry too many");
        ExpectEntry(entry, expected[seen], "checked scan " + std::to_string(seen));
        ++seen;
      }
    } catch (const ProgramEnded& end) {
      ended = end.exitCode;
    }
    if (firstBad < expected.size()) {
      fuzz::Expect(ended == kErrorBadNumber && seen == firstBad, [&] {
        return "checked scan: a bad count at entry " + std::to_string(firstBad) +
               " must end the program with the bad-number code there";
      });
      fuzz::Expect(!readable, "an index with a bad number read as readable");
    } else {
      fuzz::Expect(!ended && seen == expected.size(), "checked scan of a sound index ended early");
    }
  }

  // The change: the caller is one of the index's names, or a newcomer.
  const int change = (selector & 1) != 0 ? -1 : +1;
  const std::size_t pick = (selector >> 1) % (expected.size() + 1);
  const std::string caller = pick < expected.size() ? expected[pick].name : "Newcomer";
  std::vector<Entry> after;
  bool found = false;
  int16_t countBefore = 0;
  for (const Entry& entry : expected) {
    Entry copy = entry;
    if (!found && entry.name == caller) {
      found = true;
      countBefore = entry.holds();
      // A count at the largest the index holds cannot grow, and an entry
      // holding none has none to lose: both are left as they stand.
      const bool full = change > 0 && countBefore == 32767;
      const bool holdsNone = change < 0 && countBefore == 0;
      if (!full && !holdsNone) {
        copy.count = static_cast<int16_t>(countBefore + change);
        copy.countLine = std::to_string(*copy.count);
        if (*copy.count == 0) continue;
      }
    }
    after.push_back(copy);
  }
  if (!found && change > 0) {
    Entry added;
    added.name = caller;
    added.record = "57";
    added.countLine = "1";
    added.recordNumber = 57;
    added.count = 1;
    after.push_back(added);
  }

  const IndexChange result = WriteTempIndex(Unchecked(PosixFiles()), caller, "57", change);
  // One listing more never takes a caller's entry out of the index.
  fuzz::Expect(!(change > 0 && found && result.entry.listingCount <= 0), [&] {
    return "one listing more for a count of " + std::to_string(countBefore) +
           " drops the caller's entry";
  });
  if (!readable) {
    fuzz::Expect(result.error == kErrorBadNumber,
                 "an index with an entry that cannot be read was copied");
    return 0;
  }
  fuzz::Expect(result.full == (found && change > 0 && countBefore == 32767),
               "WriteTempIndex told a full count wrongly");
  fuzz::Expect(result.error == 0,
               [&] { return "writing Temp.Idx failed: " + std::to_string(result.error); });
  fuzz::Expect(result.found == found && (!found || result.countBefore == countBefore),
               "WriteTempIndex found the caller wrongly");
  const std::vector<IndexEntry> written = Scan(Unchecked(PosixFiles()), kTempIndexFileName);
  fuzz::Expect(written.size() == after.size(), [&] {
    return "Temp.Idx holds " + std::to_string(written.size()) + " entries, expected " +
           std::to_string(after.size());
  });
  for (std::size_t i = 0; i < after.size(); ++i) {
    ExpectEntry(written[i], after[i], "Temp.Idx entry " + std::to_string(i));
  }
  const std::string temp = fuzz::ReadWholeFile(kTempIndexFileName);
  fuzz::Expect(temp.size() >= 6 && temp.compare(temp.size() - 6, 6, "~~~~\r\n") == 0,
               "Temp.Idx does not end with the ~~~~ line");
  return 0;
}
