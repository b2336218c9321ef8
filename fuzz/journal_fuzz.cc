// A change journal in any state, and the recovery that acts on it. The input
// is a list of records, each framed here with a true checksum so that the
// plans themselves are what is fuzzed: records are split at "\xFF\xFF", the
// first byte of each is its type (any byte) and the rest its payload; a
// last record after "\xFF\xFF\xFE" is appended as raw bytes, a torn or
// damaged tail. The journal is put in a small installation beside a
// directory of someone else's files, and recovery runs at start as a visit
// runs it. Checked:
// - the reader gives back exactly the records framed, in order, up to the
//   first of a type the door never writes, which is damage (or a torn tail);
// - no file call of recovery names a path outside the installation, or any
//   file there but the door's own (the index, Temp.Idx, listing files and
//   their staged and moving names, the bulletins and their replacements,
//   the outputs' cache, the network's outbox, the journal and the lock);
// - the other files, inside and out, keep their bytes;
// - a recovery that ends with the journal gone leaves an index that reads.
#include <fcntl.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "doorio/door_context.h"
#include "doorio/file_system.h"
#include "doorio/program_end.h"
#include "doorio/testing/fake_platform.h"
#include "fuzz_support.h"
#include "listings/user_index.h"
#include "store/changes/change_journal.h"
#include "store/changes/change_recovery.h"
#include "store/changes/journal_format.h"

namespace {

using namespace dialbook;

// The record types the door writes are 1 to this one (the last in
// journal_format.h).
constexpr uint8_t kLastRecordType = static_cast<uint8_t>(JournalRecordType::kImportRanges);

constexpr std::string_view kSplit = "\xFF\xFF";
constexpr std::string_view kRawTail = "\xFF\xFF\xFE";

// The door's own names in the installation, told without the door's code.
bool Digits(std::string_view text, bool plain) {
  if (text.empty() || text.size() > 6) return false;
  if (plain && text.size() > 1 && text[0] == '0') return false;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return false;
  }
  return true;
}

bool Lower(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != b[i]) return false;
  }
  return true;
}

std::string Lowered(std::string_view text) {
  std::string lower(text);
  for (char& ch : lower) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return lower;
}

bool ListingName(std::string_view name) {
  if (name.size() < 8 || (name[0] != 'U' && name[0] != 'u')) return false;
  if (!Lower(name.substr(name.size() - 4), ".bbs")) return false;
  std::string_view middle = name.substr(1, name.size() - 5);
  if (!middle.empty() && middle[0] == '-') middle.remove_prefix(1);  // a negative record
  const std::size_t dash = middle.find('-');
  return dash != std::string_view::npos && Digits(middle.substr(0, dash), true) &&
         Digits(middle.substr(dash + 1), true) && middle.substr(dash + 1) != "0";
}

bool OwnName(std::string_view path) {
  if (path.substr(0, 2) == "./") path.remove_prefix(2);
  if (path.find('/') != std::string_view::npos) return false;
  for (std::string_view fixed : {"users.idx", "temp.idx", "dialbook.jnl", "dialbook.lck",
                                 "full.txt", "short.txt", "dialbook.cache",
                                 "dialbook.cache.new-blocks", "origins.dbk", "outbox.dbk"}) {
    if (Lower(path, fixed)) return true;
  }
  if (ListingName(path)) return true;
  if (const std::size_t mark = path.rfind(".moving");
      mark != std::string_view::npos && mark + 7 == path.size()) {
    return ListingName(path.substr(0, mark));
  }
  if (const std::size_t mark = path.rfind(".new-");
      mark != std::string_view::npos && mark + 11 == path.size()) {
    const std::string_view target = path.substr(0, mark);
    return ListingName(target) || Lower(target, "full.txt") || Lower(target, "short.txt") ||
           Lower(target, "users.idx") || Lower(target, "origins.dbk");
  }
  return false;
}

// Every path a changing call of the door names.
class Watch : public FileSystemLayer {
 public:
  using FileSystemLayer::FileSystemLayer;
  int Open(const std::string& path, int flags, unsigned mode) override {
    if ((flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0) Touch(path, "open to write");
    return FileSystemLayer::Open(path, flags, mode);
  }
  int Rename(const std::string& from, const std::string& to) override {
    Touch(from, "rename from");
    Touch(to, "rename to");
    return FileSystemLayer::Rename(from, to);
  }
  int Unlink(const std::string& path) override {
    Touch(path, "erase");
    return FileSystemLayer::Unlink(path);
  }

 private:
  static void Touch(const std::string& path, const char* call) {
    fuzz::Expect(OwnName(path), [&] {
      return std::string("recovery's ") + call + " names \"" + fuzz::Escaped(path) +
             "\", not one of the door's own files";
    });
    touched.insert(path);
  }

 public:
  // What recovery changed, for the next input's installation.
  static inline std::set<std::string> touched;
};

// The files of a directory and their bytes.
std::map<std::string, std::string> Files(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.is_regular_file()) {
      files[entry.path().filename().string()] = fuzz::ReadWholeFile(entry.path().string());
    }
  }
  return files;
}

const std::map<std::string, std::string> kInstallation = {
    {"Users.Idx", "Ann\r\n57\r\n2\r\nBob\r\n12\r\n1\r\n~~~~\r\n"},
    {"U57-1.BBS", "One\r\n"},
    {"U57-2.BBS", "Two\r\n"},
    {"U12-1.BBS", "Bob's\r\n"},
    {"U57-3.BBS.new-abc123", "Three\r\n"},
    {"U57-2.BBS.moving", "Moved\r\n"},
    {"Header.ans", "[header]\r\n"},
    {"Dbk.cfg", ".\r\nFull.txt\r\nShort.txt\r\nHost\r\n0\r\n"},
    {"keep.txt", "the sysop's\r\n"},
};
const std::map<std::string, std::string> kOutside = {
    {"secret", "someone else's\n"},
    {"U9-1.BBS", "another board's listing\n"},
};

// The installation as kInstallation holds it, with `journal`, and the
// directory outside. Made whole once; after that only what the last
// recovery changed is put back (a whole directory written afresh for every
// input would cost more than the recovery), and any file it left that is
// none of the installation's goes.
void Install(std::string_view journal) {
  static bool made = false;
  if (!made) {
    std::filesystem::create_directory("outside");
    std::filesystem::create_directory("installation");
    for (const auto& [name, bytes] : kOutside) fuzz::WriteWholeFile("outside/" + name, bytes);
    for (const auto& [name, bytes] : kInstallation) {
      fuzz::WriteWholeFile("installation/" + name, bytes);
    }
    made = true;
  } else {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("installation")) {
      if (kInstallation.count(entry.path().filename().string()) == 0) {
        std::filesystem::remove_all(entry.path(), ignored);
      }
    }
    for (std::string path : Watch::touched) {
      if (path.starts_with("./")) path.erase(0, 2);
      for (const auto& [name, bytes] : kInstallation) {
        if (Lower(path, Lowered(name))) fuzz::WriteWholeFile("installation/" + name, bytes);
      }
    }
  }
  Watch::touched.clear();
  fuzz::WriteWholeFile(std::string("installation/") + kJournalFileName, journal);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::EnterWorkDirectory();
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // The records as framed, and the raw tail.
  std::string journal;
  std::vector<JournalRecord> framed;
  std::string_view rest = input;
  std::string_view raw;
  if (const std::size_t tail = rest.find(kRawTail); tail != std::string_view::npos) {
    raw = rest.substr(tail + kRawTail.size());
    rest = rest.substr(0, tail);
  }
  while (!rest.empty()) {
    const std::size_t end = rest.find(kSplit);
    const std::string_view chunk = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + kSplit.size());
    if (chunk.empty()) continue;
    const auto type = static_cast<JournalRecordType>(static_cast<uint8_t>(chunk[0]));
    journal += EncodeJournalRecord(type, chunk.substr(1));
    framed.push_back({type, std::string(chunk.substr(1))});
  }
  journal += raw;

  // The reader: the records up to the first of a type the door does not
  // write, and nothing of the raw tail as a record unless it is one.
  const JournalContents contents = ParseJournal(journal);
  std::size_t known = 0;
  while (known < framed.size() && static_cast<uint8_t>(framed[known].type) >= 1 &&
         static_cast<uint8_t>(framed[known].type) <= kLastRecordType) {
    ++known;
  }
  fuzz::Expect(contents.records.size() >= known, "a whole record of the door's was not read");
  for (std::size_t i = 0; i < known; ++i) {
    fuzz::Expect(contents.records[i].type == framed[i].type &&
                     contents.records[i].payload == framed[i].payload,
                 [&] { return "record " + std::to_string(i) + " read back other than framed"; });
  }
  if (known < framed.size()) {
    // Damage, or a torn tail when zeros end it as a file system fills one.
    fuzz::Expect(contents.records.size() == known &&
                     (!contents.damage.empty() || contents.tornTail),
                 "a record of a type the door never writes was read");
  } else if (raw.empty()) {
    fuzz::Expect(contents.records.size() == framed.size() && !contents.tornTail &&
                     contents.damage.empty(),
                 "a journal of whole records read as torn or damaged");
  }

  // Recovery in an installation beside someone else's directory.
  Install(journal);
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path("installation");
  {
    Watch watch(PosixFiles());
    ScopedFakeFiles scoped(watch);
    FakePlatform platform;
    DoorConfig config;
    config.fullBulletinPath = "Full.txt";
    config.shortBulletinPath = "Short.txt";
    config.hostBoardName = "Host";
    config.dropFilePath = "./Door.sys";
    try {
      RecoverAtStart(platform, config);
    } catch (const ProgramEnded& end) {
      fuzz::Fail("recovery ended the program with " + std::to_string(end.exitCode));
    }
    if (!std::filesystem::exists(kJournalFileName)) {
      fuzz::Expect(IndexProblem(watch).empty(), [&] {
        return "recovery finished with an index that does not read: " + IndexProblem(watch);
      });
    } else {
      // It says why in one line, after the report of a failed file call.
      const std::string& said = platform.errorReports;
      const std::size_t last = said.size() < 2 ? std::string::npos : said.rfind('\n', said.size() - 2);
      const std::string_view line =
          std::string_view(said).substr(last == std::string::npos ? 0 : last + 1);
      fuzz::Expect(
          said.empty() || (said.back() == '\n' &&
                           line.starts_with("The list cannot be changed until this is mended: ")),
          [&] { return "recovery that could not finish said: " + fuzz::Escaped(said); });
    }
  }
  std::filesystem::current_path(home);

  const std::map<std::string, std::string> outside = Files("outside");
  fuzz::Expect(outside == kOutside, "a file outside the installation was changed");
  for (const char* kept : {"Header.ans", "Dbk.cfg", "keep.txt"}) {
    fuzz::Expect(fuzz::ReadWholeFile(std::string("installation/") + kept) == kInstallation.at(kept),
                 [&] { return std::string(kept) + " was changed by recovery"; });
  }
  return 0;
}
