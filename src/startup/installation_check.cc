#include "startup/installation_check.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bulletins/exports_config.h"
#include "doorio/checked.h"
#include "doorio/decoders/shell_text.h"
#include "doorio/door32_file.h"
#include "doorio/drop_file.h"
#include "doorio/file_ops.h"
#include "doorio/file_system.h"
#include "doorio/text_file.h"
#include "doorio/wake_ticks.h"
#include "listings/counted_listings.h"
#include "listings/listing_files.h"
#include "listings/listing_names.h"
#include "listings/user_index.h"
#include "network/net_config.h"
#include "network/net_export.h"
#include "network/net_import.h"
#include "network/net_keys.h"
#include "network/net_marks.h"
#include "network/origins_file.h"
#include "startup/change_ability.h"
#include "startup/config_file.h"
#include "startup/own_files.h"
#include "store/changes/change_journal.h"
#include "store/changes/change_lock.h"
#include "store/changes/change_recovery.h"

namespace dialbook {
namespace {

class Report {
 public:
  explicit Report(TextOut& out) : out_(out) {}
  void Problem(const std::string& line) {
    out_ << line << '\n';
    ++problems_;
  }
  void Note(const std::string& line) { out_ << "note: " << line << '\n'; }
  int problems() const { return problems_; }

 private:
  TextOut& out_;
  int problems_ = 0;
};

// A path (the sysop's, in UTF-8) and a name or line from the door's files
// (CP437) shown as --list shows them: never as control sequences.
std::string Quoted(const std::string& path) { return "\"" + ShellUtf8(path) + "\""; }
std::string QuotedText(const std::string& cp437) { return "\"" + ShellText(cp437) + "\""; }

// The first `most` lines of a file (the door reads no more of it), or an
// errno when it cannot be read. What is past them is never held, so a file
// of any size costs the same.
int ReadLines(FileSystem& files, const std::string& name, LineEnds ends,
              std::vector<std::string>& lines, std::size_t most) {
  TextReader file(Unchecked(files));
  if (int error = file.Open(name, ends)) return error;
  while (lines.size() < most && !file.AtEnd()) lines.push_back(file.ReadLine());
  return file.error();
}

// Dbk.cfg has five lines and DOOR.SYS 52 (DOOR32.SYS 11): room for longer
// files of their kind, never the whole of a file that is something else.
constexpr std::size_t kMostSmallFileLines = 256;

// How many lines a file has, read one at a time. 0 or errno.
int CountLines(FileSystem& files, const std::string& name, LineEnds ends, std::size_t& count) {
  TextReader file(Unchecked(files));
  if (int error = file.Open(name, ends)) return error;
  count = 0;
  while (!file.AtEnd()) {
    (void)file.ReadLine();
    ++count;
  }
  return file.error();
}

bool IsDirectory(FileSystem& files, const std::string& path) {
  struct stat info;
  return files.Stat(path, info, true) == 0 && S_ISDIR(info.st_mode);
}

// Where a bulletin or output at `path` lands once its links are followed, as
// a change writes it; "" with the problem named when its links cannot be
// followed (a circle of them). The half-written copies that a command cut
// short left beside it are named too, unless a journal vouches for them
// (its recovery removes them).
std::string LandsAt(FileSystem& files, Report& report, const std::string& where,
                    const std::string& path) {
  std::string end;
  if (int error = FollowLinks(files, ResolveName(files, path), end)) {
    if (error == EPERM) return "";  // a link refused, named with the paths refused
    report.Problem(where + " " + Quoted(path) + " cannot be written (" +
                   FailureReport(error, path) + "), so no change can rewrite it; mend that or "
                   "name another path");
    return "";
  }
  const std::size_t slash = end.rfind('/');
  const std::string base = slash == std::string::npos ? end : end.substr(slash + 1);
  if (!base.empty() && !JournalExists(files)) {
    for (const std::string& left :
         StaleReplacements(files, DirectoryOf(end),
                           [&base](std::string_view name) { return SameName(name, base); })) {
      report.Note(left + ": a half-written copy of " + Quoted(path) +
                  " left by a command cut short; remove it");
    }
  }
  return end;
}

void CheckBulletinPath(FileSystem& files, Report& report, int line, const std::string& what,
                       const std::string& given) {
  if (given.empty()) {
    report.Problem("Dbk.cfg line " + std::to_string(line) + ": the " + what + " path is empty");
    return;
  }
  const std::string path =
      LandsAt(files, report, "Dbk.cfg line " + std::to_string(line) + ": the " + what, given);
  if (path.empty()) return;
  const std::string dir = DirectoryOf(path);
  struct stat info;
  if (files.Stat(path, info, true) == 0 && !S_ISREG(info.st_mode) && !S_ISCHR(info.st_mode)) {
    // Every change, and the recovery of one cut short, rewrites it.
    report.Problem("Dbk.cfg line " + std::to_string(line) + ": the " + what + " " + Quoted(given) +
                   (S_ISDIR(info.st_mode) ? " is a directory" : " is not a regular file") +
                   ", so no change can rewrite it; remove it or name another path");
  } else if (!IsDirectory(files, dir)) {
    report.Problem("Dbk.cfg line " + std::to_string(line) + ": the " + what + " goes in " +
                   Quoted(dir) + ", which is not a directory");
  } else if (int error = files.Access(dir, W_OK)) {
    report.Problem("Dbk.cfg line " + std::to_string(line) + ": the " + what + " cannot be written in " +
                   Quoted(dir) + " (" + std::strerror(error) + ")");
  }
}

// The drop file a visit would read, as a start chooses it.
DropFileChoice ChosenDropFile(FileSystem& files, const DoorOptions& options,
                              const DoorConfig& config) {
  return ChooseDropFile(files, options.dropFile.empty() ? DropFilePath(config) : options.dropFile,
                        options.dropFile.empty());
}

void CheckConfig(FileSystem& files, Report& report, const DoorOptions& options,
                 DoorConfig& config) {
  // Read as every start reads it.
  if (int error = ReadConfig(Unchecked(files), config)) {
    report.Problem("Dbk.cfg: cannot be read (" + ErrorMeaning(error) +
                   "); dialbook /C writes it");
    return;
  }
  config.dropFilePath = ChosenDropFile(files, options, config).path;
  if (options.dropFile.empty() &&
      !IsDirectory(files, config.dropFileDir.empty() ? "/" : config.dropFileDir)) {
    report.Problem("Dbk.cfg line 1: the drop-file directory " + Quoted(config.dropFileDir) +
                   " is not a directory");
  }
  CheckBulletinPath(files, report, 2, "full bulletin", config.fullBulletinPath);
  CheckBulletinPath(files, report, 3, "short bulletin", config.shortBulletinPath);
  if (config.hostBoardName.empty()) report.Note("Dbk.cfg line 4: the host board's name is empty");
}

// What a visit takes from the drop file, after the mode and the line.
std::string Caller(const DoorContext& context, int nameLine, int recordLine, int minutesLine,
                   int graphicsLine) {
  auto at = [](int line) { return " (line " + std::to_string(line) + ")"; };
  return "caller " + QuotedText(context.callerName) + at(nameLine) + ", record " +
         QuotedText(context.callerRecord.text()) + at(recordLine) + ", " +
         (context.minutesLeft < 0 ? std::string("no time limit")
                                  : std::to_string(context.minutesLeft) + " minutes left") +
         at(minutesLine) + ", " + (context.ansiGraphics ? "ANSI" : "plain-text") + " screens" +
         at(graphicsLine);
}

void CheckDoorSys(Report& report, const DoorOptions& options, const std::string& path,
                  const std::vector<std::string>& lines) {
  if (lines.size() < static_cast<std::size_t>(kDropFileLinesRead)) {
    report.Problem(path + ": has " + std::to_string(lines.size()) +
                   " lines; the door reads lines 1, 10, 20 and 26");
  }
  DoorContext context;
  TakeDropFileLines(lines, context);
  const std::string port = QuotedText(lines.empty() ? std::string() : lines[0]);
  const std::string mode = context.localMode && !options.remote
                               ? "a local visit (line 1 " + port + ")"
                               : "a remote visit (line 1 " + port +
                                     (context.localMode ? ", with --remote)" : ")");
  report.Note(path + " read as DOOR.SYS: " + mode + "; " + Caller(context, 10, 26, 19, 20));
}

void CheckDoor32Sys(Report& report, const DoorOptions& options, const std::string& path,
                    const std::vector<std::string>& lines) {
  DoorContext context;
  if (const std::optional<Door32Fault> fault = TakeDoor32Lines(lines, options.alias, context)) {
    report.Problem(Door32FaultReport(path, *fault));
    return;
  }
  std::string mode = "a local visit (comm type " + lines[0] + ")";
  if (!context.localMode || options.remote) {
    mode = "a remote visit (comm type " + lines[0] + (context.localMode ? ", with --remote" : "") +
           ") on ";
    if (options.lineGiven) {
      mode += "the line --line names";
    } else if (context.callerHandle >= 0) {
      mode += "descriptor " + std::to_string(context.callerHandle) +
              " (line 2), when the board leaves it open";
    } else {
      mode += "standard input and output (line 2 " + QuotedText(lines[1]) + ")";
    }
  }
  report.Note(path + " read as DOOR32.SYS: " + mode + "; " +
              Caller(context, options.alias ? 7 : 6, 5, 9, 10));
}

// Dialbook.ini's problems, the bulletin paths refused as the door's own
// files, and each output's directory.
void CheckOutputs(FileSystem& files, Report& report, const DoorConfig& config) {
  for (const std::string& line : BulletinPathProblems(files, config)) report.Problem(line);
  const ExportsConfig exports = LoadExports(files, config);
  for (const std::string& line : exports.problems) report.Problem(line);
  for (const ExportTarget& target : exports.outputs) {
    const std::string where = std::string(kExportsFileName) + ": the " + target.key + " output";
    const std::string path = LandsAt(files, report, where, target.path);
    if (path.empty()) continue;
    const std::string dir = DirectoryOf(path);
    if (!IsDirectory(files, dir)) {
      report.Problem(where + " goes in " + Quoted(dir) + ", which is not a directory");
    } else if (int error = files.Access(dir, W_OK)) {
      report.Problem(where + " cannot be written in " + Quoted(dir) + " (" +
                     std::strerror(error) + ")");
    }
  }
}

void CheckChosenDropFile(FileSystem& files, Report& report, const DoorOptions& options,
                         const DoorConfig& config) {
  const std::string path = ResolveName(files, config.dropFilePath);
  std::vector<std::string> lines;
  const int error = ReadLines(files, path, LineEnds::kCrOrLf, lines, kMostSmallFileLines);
  if (error == ENOENT) {
    // Many boards write DOOR.SYS when a visit starts and delete it after, so
    // between visits its absence is no fault; a missing directory is one.
    if (IsDirectory(files, DirectoryOf(path))) {
      report.Note(path + " is not there now: normal where the board writes it for each visit "
                  "and deletes it after");
    } else if (!options.dropFile.empty()) {
      // A path the sysop gave that no board can ever write to.
      report.Problem("--dropfile " + path + ": its directory is not there; no visit can read "
                     "it (is the path right?)");
    } else {
      report.Note(path + " is not there, nor its directory: a wrong directory, not a board "
                  "that deletes it after each visit");
    }
    return;
  }
  if (error != 0) {
    report.Problem(path + ": cannot be read (" + ErrorMeaning(error) + ")");
    return;
  }
  if (IsDoor32Name(path)) {
    CheckDoor32Sys(report, options, path, lines);
  } else {
    CheckDoorSys(report, options, path, lines);
  }
}

// The drop file a visit reads, and the others beside it that it does not.
// [network]: its values, the echo area's directory, the board's key, the
// marks, and each message kept in the quarantine. Nothing without it.
void CheckNetwork(FileSystem& files, Report& report) {
  const NetworkConfig network = LoadNetworkConfig(files);
  if (!network.present) return;
  for (const std::string& line : network.problems) report.Problem(line);
  if (!network.areaPath.empty()) {
    const std::string where = std::string(kExportsFileName) + " [network] area_path " +
                              Quoted(network.areaPath);
    if (!IsDirectory(files, network.areaPath)) {
      report.Problem(where + " is not a directory (the tosser's *.msg area)");
    } else if (int error = files.Access(network.areaPath, R_OK | W_OK)) {
      report.Problem(where + " cannot be read and written (" + std::strerror(error) + ")");
    }
  }
  std::string keyProblem;
  if (!ReadNetKeyFile(files, kNetKeyFileName, keyProblem)) {
    const std::string line = std::string(kNetKeyFileName) + ": " + keyProblem;
    if (network.signatures) report.Problem(line);
    else report.Note(line);
  }
  for (const char* mark : {kOutboxMarkFileName, kAreaMarkFileName, kSerialMarkFileName,
                           kStateMarkFileName}) {
    if (const Mark read = ReadMark(files, mark); !read.problem.empty()) report.Problem(read.problem);
  }
  std::string originsProblem;
  if (!ReadOriginsFile(files, originsProblem)) report.Problem(originsProblem);
  for (const std::string& line : QuarantinedMessages(files)) {
    report.Problem(std::string(kQuarantineDir) + "/" + line);
  }
}

void CheckDropFile(FileSystem& files, Report& report, const DoorOptions& options,
                   const DoorConfig& config) {
  const DropFileChoice choice = ChosenDropFile(files, options, config);
  if (!choice.asNew.empty()) {
    report.Problem(AsNewReport(choice));
    return;
  }
  CheckChosenDropFile(files, report, options, config);
  for (const std::string& other : choice.passedOver) {
    std::string why = "the newest spelling of the drop file";
    if (IsDoor32Name(other) != IsDoor32Name(choice.path)) {
      why = IsDoor32Name(choice.path)
                ? "which is more than a minute newer"
                : "since DOOR.SYS comes first unless a door32.sys is more than a minute newer";
    }
    report.Note(other + " is not read: a visit reads " + choice.path + ", " + why +
                "; remove it if the board no longer writes it");
  }
}

void CheckDisplayFiles(FileSystem& files, Report& report) {
  for (const char* name : {"Header.ans", "Header.asc", "Menu.ans", "Menu.asc", "Enter.ans",
                           "Enter1.ans", "Cfig.ans"}) {
    InputFile file(files);
    if (int error = file.Open(name)) {
      report.Problem(std::string(name) + ": cannot be read (" + ErrorMeaning(error) + ")");
    }
  }
}

void CheckListing(FileSystem& files, Report& report, const std::string& fileName,
                  const std::string& owner) {
  std::size_t count = 0;
  if (int error = CountLines(files, fileName, LineEnds::kCrOrLf, count)) {
    report.Problem(fileName + ": " + (error == ENOENT ? "missing" : ErrorMeaning(error)) +
                   ", though the index counts it for " + QuotedText(owner));
  } else if (count != 14) {
    report.Problem(fileName + ": has " + std::to_string(count) + " lines where a listing has 14");
  }
}

// The names of the index's entries read so far, in a filter of fixed size
// (128 KiB, whatever the index holds): a name it may have seen sends the
// check back to the earlier entries, which say whether it truly came
// before. With 20,000 entries one name in some 30,000 is sent back in vain.
class SeenNames {
 public:
  SeenNames() : bits_(kBits / 64, 0) {}
  // False when `name` may have been seen before.
  bool Insert(std::string_view name) {
    const uint64_t hash = std::hash<std::string_view>{}(name);
    // Four places from one hash, each step odd so that the places differ.
    const uint64_t step = (hash >> 32 | hash << 32) | 1;
    bool seen = true;
    for (uint64_t k = 0, at = hash; k < 4; ++k, at += step) {
      uint64_t& word = bits_[(at % kBits) / 64];
      const uint64_t bit = uint64_t{1} << (at % 64);
      seen = seen && (word & bit) != 0;
      word |= bit;
    }
    return !seen;
  }

 private:
  static constexpr uint64_t kBits = uint64_t{1} << 20;
  std::vector<uint64_t> bits_;
};

// The first entry of the index before line `before` that `wanted` takes:
// its line and name, or line 0. The check reads the index again for the
// rare entry that repeats an earlier one, instead of keeping every entry.
std::pair<int, std::string> EarlierEntry(FileSystem& files, int before,
                                         const std::function<bool(const IndexEntry&)>& wanted) {
  IndexScanner index(Unchecked(files));
  IndexEntry entry;
  while (index.Next(entry) && index.entryLine() < before && !index.cutShort()) {
    if (wanted(entry)) return {index.entryLine(), entry.userName};
  }
  return {0, ""};
}

// The listing files in the installation that no entry counts, under any
// spelling: a file named with a record line as it stands ("U057-1.BBS") is
// not the listing of record 57, whose file is U57-1.BBS.
void CheckUncountedListings(FileSystem& files, Report& report, const CountedListings& counted) {
  std::vector<std::string> uncounted;
  std::vector<std::string> staged;
  const bool journal = JournalExists(files);
  // A silent board's listings are kept out of the index until it is heard
  // again (Origins.dbk): its files are counted there.
  CountedListings hidden;
  std::string originsProblem;  // named by the sharing's own check
  if (const std::optional<OriginsFile> origins = ReadOriginsFile(files, originsProblem)) {
    for (const auto& [address, state] : origins->origins) {
      if (state.record >= 0 && state.record <= kMaxRecordNumber && state.hiddenCount > 0) {
        hidden.Count(RecordNumber{static_cast<int16_t>(state.record)}, state.hiddenCount);
      }
    }
  }
  // Name by name: a directory of any size costs one name's room, and the
  // names kept are only those the check names.
  // An unreadable directory fails every check above.
  (void)files.EachInDirectory(".", [&](const std::string& name) {
    if (!ListingStagedAs(name).empty()) {
      if (!journal) staged.push_back(name);  // otherwise the journal's to finish
      return true;
    }
    if (LooksLikeListingFileName(name) && name.find(kReplacementMark) == std::string::npos &&
        !counted.Counts(name) && !hidden.Counts(name)) {
      uncounted.push_back(name);
    }
    return true;
  });
  // A change cut short may have put files in place that its new index, not
  // yet in place, counts: the journal's to finish, as its staged copies are.
  if (journal && !uncounted.empty() && NameTaken(files, kTempIndexFileName)) {
    CountedListings next;
    IndexScanner temp(Unchecked(files), kTempIndexFileName);
    for (IndexEntry entry; temp.Next(entry);) {
      if (const std::optional<RecordNumber> record = EntryRecordNumber(entry)) {
        if (entry.listingCount > 0) next.Count(*record, entry.listingCount);
      }
    }
    std::erase_if(uncounted, [&next](const std::string& name) { return next.Counts(name); });
  }
  std::sort(uncounted.begin(), uncounted.end());
  for (const std::string& name : uncounted) {
    report.Problem(name + ": no entry of the index counts it");
  }
  std::sort(staged.begin(), staged.end());
  for (const std::string& name : staged) {
    report.Note(name + ": a listing's staged copy that no journal names, left by a change cut "
                       "short; the next change removes it");
  }
}

void CheckIndex(FileSystem& files, Report& report) {
  // Entries as every reader of the door takes them.
  IndexScanner index(Unchecked(files));
  if (!index.isOpen()) {
    report.Problem(std::string(kIndexFileName) + ": cannot be read (" +
                   ErrorMeaning(index.error()) + "); an empty file is an empty index");
    return;
  }
  SeenNames names;
  CountedListings counted;
  IndexEntry entry;
  while (index.Next(entry)) {
    const int at = index.entryLine();
    const std::string where = std::string(kIndexFileName) + " line " + std::to_string(at);
    const std::string& name = entry.userName;
    if (index.cutShort()) {
      report.Problem(where + ": the entry for " + QuotedText(name) + " is cut short");
      break;
    }
    const std::optional<RecordNumber> record = EntryRecordNumber(entry);
    const IndexNumber count = ReadIndexNumber(entry.countLine);
    if (name.empty()) report.Problem(where + ": an entry without a name");
    if (!names.Insert(name) &&
        EarlierEntry(files, at, [&name](const IndexEntry& earlier) {
          return earlier.userName == name;
        }).first != 0) {
      report.Problem(where + ": a second entry for " + QuotedText(name));
    }
    // A bad number is named at its own line, not at the entry's first.
    const std::string recordLine = std::string(kIndexFileName) + " line " + std::to_string(at + 1);
    const std::string countLine = std::string(kIndexFileName) + " line " + std::to_string(at + 2);
    if (ReadIndexNumber(entry.userRecord).read == IndexNumber::Read::kOutOfRange) {
      report.Problem(recordLine + ": the record number " + entry.userRecord +
                     " is out of range: a board gives 0 to " + std::to_string(kMaxRecordNumber));
    } else if (!record || record->value < 0 || entry.userRecord != record->Text()) {
      report.Problem(recordLine + ": " + QuotedText(entry.userRecord) +
                     " is not a record number from 0 to 32767 in plain decimal");
    }
    if (!count || count.value < 1) {
      report.Problem(countLine + ": " + QuotedText(entry.countLine) +
                     " is not a listing count of 1 or more");
    }
    if (record && count && count.value >= 1) {
      if (counted.AnyOf(*record)) {
        const auto [firstLine, firstName] =
            EarlierEntry(files, at, [&record](const IndexEntry& earlier) {
              const IndexNumber counts = ReadIndexNumber(earlier.countLine);
              return EntryRecordNumber(earlier) == record && counts && counts.value >= 1;
            });
        report.Problem(where + ": the entry for " + QuotedText(name) + " has record number " +
                       record->Text() + ", as the entry for " + QuotedText(firstName) +
                       " at line " + std::to_string(firstLine) +
                       " has: they count the same listing files");
      }
      for (int n = counted.Count(*record, count.value); n <= count.value; ++n) {
        CheckListing(files, report, ListingFileName(record->Text(), n), name);
      }
    }
  }
  if (index.anyLine() && !index.lastIsEnd()) {
    report.Problem(std::string(kIndexFileName) + ": the last line is not \"~~~~\"");
  }
  if (index.byteOrderMark()) {
    report.Note(std::string(kIndexFileName) +
                ": begins with a UTF-8 byte-order mark (an editor's); the door reads past it, "
                "and the next change writes the index without it");
  }
  CheckUncountedListings(files, report, counted);
}

// --monitor, as a visit would open it: never one of the door's own files,
// and a file, FIFO or terminal that can be written.
void CheckMonitor(FileSystem& files, Report& report, const std::string& monitor,
                  const DoorConfig& config) {
  if (monitor.empty()) return;
  if (const std::string own = OwnFileAt(files, monitor, config); !own.empty()) {
    report.Problem("--monitor " + monitor + ": is the door's own " + own +
                   "; a visit refuses it");
    return;
  }
  int fd = -1;
  const int error = OpenInto(files, fd, monitor, O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY, 0);
  if (error == 0) {
    (void)files.Close(fd);  // only tried
    return;
  }
  if (error == ENXIO) return;  // a FIFO nobody reads yet: a visit keeps it open for a watcher
  int shown = error;
  if (error == ENOENT) {
    // A visit creates it, where its directory lets it; what stops that is
    // the problem.
    shown = files.Access(DirectoryOf(monitor), W_OK);
    if (shown == 0) return;
  }
  report.Problem("--monitor " + monitor + ": cannot be opened (" + std::strerror(shown) +
                 "); a visit goes on without it");
}

// --check reads the files while no node changes them: a change under way
// has them half old and half new, which would read as problems that are
// none. The lock is shared: checks may run side by side, changes wait.
enum class CheckLock { kHeld, kBusy };

CheckLock TakeLockBriefly(Environment& environment, int& fd, std::chrono::milliseconds limit) {
  FileSystem& files = environment.Files();
  struct stat info {};
  // No lock file (no change has ever run), or one that is not a file: no
  // change holds it.
  if (OpenInto(files, fd, ResolveName(files, kLockFileName),
               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0) != 0) {
    return CheckLock::kHeld;
  }
  if (files.Fstat(fd, info) != 0 || !S_ISREG(info.st_mode)) return CheckLock::kHeld;
  if (files.LockShared(fd, false) != EWOULDBLOCK) return CheckLock::kHeld;
  // Waiting on the lock itself: the check starts the moment the change ends.
  const auto start = environment.Now();
  const WakeTicks ticks(std::chrono::milliseconds(50));
  for (;;) {
    if (files.LockShared(fd, true) != EINTR) return CheckLock::kHeld;
    if (environment.Now() - start >= limit) return CheckLock::kBusy;
  }
}

}  // namespace

int CheckInstallation(Environment& environment, const DoorOptions& options, TextOut& out,
                      std::chrono::milliseconds lockWait) {
  FileSystem& files = environment.Files();
  Report report(out);
  DoorOptions resolved = options;
  resolved.dropFile = DropFileOption(options);
  if (!options.home.empty() && chdir(options.home.c_str()) != 0) {
    report.Problem(options.home + ": cannot be used as the installation (" +
                   std::strerror(errno) + ")");
  } else {
    int lock = -1;
    const CheckLock taken = TakeLockBriefly(environment, lock, lockWait);
    const struct Closer {
      FileSystem& files;
      int fd;
      ~Closer() {
        if (fd >= 0) (void)files.Close(fd);  // releases the lock
      }
    } closer{files, lock};
    if (taken == CheckLock::kBusy) {
      out << "A change is under way on another node; run it again.\n";
      return kExitChangeUnderWay;
    }
    DoorConfig config;
    if (std::string problem = StoreAbilityProblem(files); !problem.empty()) report.Problem(problem);
    CheckConfig(files, report, resolved, config);
    CheckMonitor(files, report, options.line.monitorPath, config);
    CheckOutputs(files, report, config);
    CheckNetwork(files, report);
    if (!config.dropFilePath.empty()) CheckDropFile(files, report, resolved, config);
    CheckDisplayFiles(files, report);
    CheckIndex(files, report);
    if (const std::optional<JournalNote> note = InspectChangeFiles(files)) {
      if (note->problem) {
        report.Problem(note->line);
      } else if (report.problems() > 0) {
        // What stops a visit's recovery is among the problems above.
        report.Note(note->line + " unless a problem above stands in its way; until that is "
                                 "mended every change is refused");
      } else {
        report.Note(note->line);
      }
    }
    struct stat here;
    if (files.Stat(".", here, true) == 0 && (here.st_mode & S_IWOTH) != 0) {
      // Whoever can write here can replace the door's files with links.
      report.Note("warning: the installation directory can be written by other users");
    }
  }
  if (report.problems() == 0) {
    out << "All is well.\n";
    return 0;
  }
  out << report.problems() << (report.problems() == 1 ? " problem" : " problems") << " found.\n";
  return 1;
}

}  // namespace dialbook
