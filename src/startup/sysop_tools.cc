#include "startup/sysop_tools.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>

#include "bulletins/bulletin_blocks.h"
#include "bulletins/exports_config.h"
#include "bulletins/screen_exports.h"
#include "bulletins/web_exports.h"

#include "doorio/checked.h"
#include "doorio/decoders/shell_text.h"
#include "doorio/door_context.h"
#include "doorio/door_io.h"
#include "doorio/file_ops.h"
#include "doorio/program_end.h"
#include "listings/import_file.h"
#include "listings/listing_files.h"
#include "listings/board_check.h"
#include "listings/listing_dates.h"
#include "listings/listing_ids.h"
#include "listings/listing_search.h"
#include "listings/user_index.h"
#include "startup/command_platform.h"
#include "startup/config_file.h"
#include "startup/verify_boards.h"
#include "store/changes/change_journal.h"
#include "startup/net_tools.h"
#include "store/changes/change_lock.h"
#include "store/changes/change_recovery.h"
#include "store/sysop_changes.h"

namespace dialbook {
namespace {

void Fault(Platform& platform, const std::string& line) { ScreenWriteLn(platform, "dialbook: " + line); }

// For --list and --export by a user who may not write the installation: a
// shared lock on a read-only descriptor, as --check takes it, so what is
// read is never half a change. Waits as a change would, up to the same limit.
class SharedListLock {
 public:
  SharedListLock() = default;
  ~SharedListLock() {
    if (fd_ >= 0) (void)close(fd_);  // closing drops the lock
  }
  SharedListLock(const SharedListLock&) = delete;
  SharedListLock& operator=(const SharedListLock&) = delete;

  // 0 (also when there is no lock file: no change has ever run), EWOULDBLOCK
  // when a change goes on past the limit, or the errno.
  int Take() {
    fd_ = open(ResolveName(kLockFileName).c_str(),
               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return errno == ENOENT ? 0 : errno;
    const auto start = std::chrono::steady_clock::now();
    while (flock(fd_, LOCK_SH | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK) return errno;
      if (std::chrono::steady_clock::now() - start >= LockWaitTimes{}.limit) return EWOULDBLOCK;
      usleep(50 * 1000);
    }
    return 0;
  }

 private:
  int fd_ = -1;
};

// The name standard output has in reports.
constexpr const char* kStandardOutputName = "standard output";

// Standard output refused a write: reported at once, while errno still
// says why (EFBIG past a file-size limit, ENOSPC, EPIPE), as a failed file
// call is.
void CheckOutput(Platform& platform, std::ostream& out) {
  if (out) return;
  Check(platform, errno != 0 ? errno : EIO, kStandardOutputName);
}

// Waits for the change lock as a caller's change does (its message on
// standard error) and finishes a change that a killed door left. Ends the
// command when the lock stays held, or when the recovery cannot finish and
// the command would change the list; a command that only reads goes on with
// the list as it stands, the line said first (a backup is wanted most then).
void TakeTheList(Platform& platform, const DoorConfig& config, ChangeLock& lock, bool readOnly,
                 SharedListLock& shared) {
  DoorContext sysop;
  sysop.localMode = true;  // the wait message goes to the console alone
  int error = lock.Wait(platform, sysop);
  if (readOnly && (error == EACCES || error == EPERM || error == EROFS)) {
    // A user who may read the installation but not write it: the list as it
    // stands, with no change finished (only the board's user can).
    error = shared.Take();
    if (error == 0 && JournalExists()) {
      Fault(platform, "a change was cut short, and only a user who may write the installation "
                      "can finish it; the list is shown as it stands");
    }
    if (error == 0) return;
  }
  if (error == EWOULDBLOCK) {
    Fault(platform, "another node is still changing the list; nothing was done (try again)");
    EndProgram(kExitLockBusy);
  }
  Check(platform, error, kLockFileName);
  const Recovery recovery = RecoverChange(platform, config);
  if (!recovery.ok) {
    Fault(platform, "the list cannot be changed until this is mended: " + recovery.reason);
    if (!readOnly) EndProgram(kExitNeedsMending);
  }
}

// One line per listing in index order: the id, the owner, the board, the
// telephone and the location, tab-separated. Written as it is read, so a
// list of 50,000 never stands in memory.
void ListListings(Platform& platform, const ListingSearch& search, int silentDays,
                  std::ostream& out) {
  const std::string today = TodayUtc();
  IndexScanner index(Checked(platform));
  IndexEntry entry;
  ListingRecord record;
  std::string line;
  while (index.Next(entry)) {
    const std::string files = RecordNumberText(entry);
    for (int n = 1; n <= entry.listingCount; ++n) {
      ReadListing(platform, ListingFileName(files, n), record);
      if (!MatchesSearch(search, record)) continue;
      if (silentDays > 0 && !SilentFor(record, silentDays, today)) continue;
      // The stable id ("-" until the store's next change gives one), then
      // the name by position, which moves when listings are removed.
      line = record.id.empty() ? "-" : record.id;
      line += '\t';
      line += ListingIdText(entry, n);
      line += '\t';
      AppendShellText(line, entry.userName);
      line += '\t';
      AppendShellText(line, record.boardName);
      line += "\t(";
      AppendShellText(line, record.areaCode);
      line += ") ";
      AppendShellText(line, record.phoneNumber);
      line += '\t';
      AppendShellText(line, record.location);
      line += '\n';
      errno = 0;
      out << line;
      CheckOutput(platform, out);
    }
  }
}

// The JSON document or the plain-text directory, as the outputs of
// Dialbook.ini write them (the same writers, so the same bytes), written to
// standard output as they come: no scratch copy anywhere for a killed
// command to leave. A failure is reported as a failed file call is (a
// file-size limit is "File error 27 (File too large): standard output").
void ExportListings(Platform& platform, const DoorConfig& config, bool json,
                    const ListingSearch& search, std::ostream& out) {
  out.flush();  // anything before it comes first
  const ScreenForm text = LoadExports(config).textUtf8 ? ScreenForm::kTextUtf8 : ScreenForm::kText;
  const std::unique_ptr<ListingOutput> output =
      json ? OpenJsonExport(kStandardOutputName, config.hostBoardName, WriteMode::kStandardOutput)
           : OpenFullScreenExport(kStandardOutputName, text, WriteMode::kStandardOutput);
  ListingRecord working;
  if (search.empty()) {
    WalkListings(platform, working, {output.get()});
  } else {
    // The walk of the outputs, with the listings the search leaves out left out.
    IndexScanner index(Checked(platform));
    IndexEntry entry;
    while (index.Next(entry)) {
      for (int n = 1; n <= entry.listingCount; ++n) {
        ReadListing(platform, ListingFileName(RecordNumberText(entry), n), working);
        if (MatchesSearch(search, working)) output->Listing(entry, n, working);
      }
    }
  }
  if (const std::string failure = output->Finish(); !failure.empty()) {
    ScreenWriteLn(platform, failure);
    EndProgram(ExitCodeForError(output->FinishError() != 0 ? output->FinishError() : EIO));
  }
}

// The listings of the file --import names ("-": standard input), read
// before the door changes into its installation: the path is the sysop's,
// from where the command was started.
ImportFile ReadImport(Platform& platform, const std::string& path) {
  const bool standardInput = path == "-";
  InputFile input;
  if (!standardInput) Check(platform, input.Open(path), path);
  const ImportSource source = [&](char* buffer, std::size_t size) -> long {
    if (!standardInput) return input.Read(buffer, size);
    for (;;) {
      const long got = read(0, buffer, size);
      if (got >= 0) return got;
      if (errno != EINTR) return -errno;
    }
  };
  ImportFile file;
  const ImportRead read = ReadImportFile(
      source, [&file](ImportedListing&& listing) { file.listings.push_back(std::move(listing)); });
  Check(platform, read.error, standardInput ? "standard input" : path);
  file.problems = read.problems;
  return file;
}

// Faults with the data the command was given: one line each, nothing done.
void BadData(Platform& platform, const std::string& what, const std::vector<std::string>& problems) {
  for (const std::string& problem : problems) Fault(platform, what + problem);
  EndProgram(kExitBadData);
}

void Unreadable(Platform& platform, const std::string& line) {
  Fault(platform, "the list cannot be changed until this is mended: " + line);
  EndProgram(kExitNeedsMending);
}

void Remove(Platform& platform, const DoorConfig& config, const std::vector<std::string>& ids,
            std::ostream& out) {
  const ChangeOutcome outcome = RemoveListings(platform, config, ids);
  if (!outcome.unreadableIndex.empty()) Unreadable(platform, outcome.unreadableIndex);
  if (!outcome.unwritableBulletin.empty()) Unreadable(platform, outcome.unwritableBulletin);
  if (!outcome.problems.empty()) BadData(platform, "", outcome.problems);
  std::string lines;
  for (const auto& [id, board] : outcome.removed) {
    lines += "removed " + id + " ";
    AppendShellText(lines, board);
    lines += '\n';
  }
  out << lines;
}

void Import(Platform& platform, const DoorConfig& config, const ImportFile& file,
            const std::string& path, std::ostream& out) {
  const ChangeOutcome outcome = ImportListings(platform, config, file.listings);
  if (!outcome.unreadableIndex.empty()) Unreadable(platform, outcome.unreadableIndex);
  if (!outcome.unwritableBulletin.empty()) Unreadable(platform, outcome.unwritableBulletin);
  if (!outcome.problems.empty()) BadData(platform, ShellUtf8(path) + ": ", outcome.problems);
  out << "added " << outcome.added << (outcome.added == 1 ? " listing\n" : " listings\n");
}

void Run(Platform& platform, const SysopTool& tool, const DoorOptions& options, std::ostream& out) {
  ImportFile import;
  if (tool.kind == SysopTool::Kind::kImport) {
    // Every fault the file shows by itself is named before the lock is taken.
    import = ReadImport(platform, tool.importFile);
    if (!import.problems.empty()) BadData(platform, ShellUtf8(tool.importFile) + ": ", import.problems);
  }
  if (!options.home.empty() && chdir(options.home.c_str()) != 0) {
    Check(platform, errno, options.home);
  }
  if (tool.kind == SysopTool::Kind::kNetKeygen) {
    NetKeygen(platform, out);  // the key is no part of the list: no lock
    return;
  }
  DoorConfig config;
  LoadConfig(platform, config);
  ChangeLock lock;
  SharedListLock shared;
  TakeTheList(platform, config, lock,
              tool.kind == SysopTool::Kind::kList || tool.kind == SysopTool::Kind::kExport ||
                  tool.kind == SysopTool::Kind::kNetDump,
              shared);
  switch (tool.kind) {
    case SysopTool::Kind::kList:
      if (tool.json) ExportListings(platform, config, true, ParseSearch(tool.match), out);
      else ListListings(platform, ParseSearch(tool.match), tool.silentDays, out);
      break;
    case SysopTool::Kind::kExport:
      ExportListings(platform, config, tool.json, ListingSearch{}, out);
      break;
    case SysopTool::Kind::kRemove:
      Remove(platform, config, tool.ids, out);
      break;
    case SysopTool::Kind::kImport:
      Import(platform, config, import, tool.importFile, out);
      break;
    case SysopTool::Kind::kVerify:
      VerifyBoards(platform, config, lock, [&] { TakeTheList(platform, config, lock, false, shared); },
                   out);
      break;
    case SysopTool::Kind::kNetKeygen:
    case SysopTool::Kind::kNetExport:
    case SysopTool::Kind::kNetImport:
    case SysopTool::Kind::kNetDump:
      RunNetTool(platform, tool, config, out);
      break;
    case SysopTool::Kind::kNone:
      break;
  }
  errno = 0;
  out.flush();
  CheckOutput(platform, out);
}

}  // namespace

int RunSysopTool(const SysopTool& tool, const DoorOptions& options, std::ostream& out) {
  CommandPlatform platform;
  try {
    Run(platform, tool, options, out);
  } catch (const ProgramEnded& ended) {
    return ended.exitCode;
  }
  return kExitNormal;
}

}  // namespace dialbook
