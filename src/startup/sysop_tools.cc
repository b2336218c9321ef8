#include "startup/sysop_tools.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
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
#include "listings/listing_fields.h"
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
  explicit SharedListLock(Environment& environment) : environment_(environment) {}
  ~SharedListLock() {
    if (fd_ >= 0) (void)environment_.Files().Close(fd_);  // closing drops the lock
  }
  SharedListLock(const SharedListLock&) = delete;
  SharedListLock& operator=(const SharedListLock&) = delete;

  // 0 (also when there is no lock file: no change has ever run), EWOULDBLOCK
  // when a change goes on past the limit, or the errno.
  int Take() {
    FileSystem& files = environment_.Files();
    if (int error = OpenInto(files, fd_, ResolveName(files, kLockFileName),
                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0)) {
      return error == ENOENT ? 0 : error;
    }
    const auto start = environment_.Now();
    while (int error = files.LockShared(fd_, false)) {
      if (error != EWOULDBLOCK) return error;
      if (environment_.Now() - start >= LockWaitTimes{}.limit) return EWOULDBLOCK;
      usleep(50 * 1000);
    }
    return 0;
  }

 private:
  Environment& environment_;
  int fd_ = -1;
};

// The name standard output has in reports.
constexpr const char* kStandardOutputName = "standard output";

// Standard output refused a write: reported at once, while errno still
// says why (EFBIG past a file-size limit, ENOSPC, EPIPE), as a failed file
// call is.
void CheckOutput(Platform& platform, TextOut& out) {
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
    if (error == 0 && JournalExists(platform.Env().Files())) {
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
                  TextOut& out) {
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
                    const ListingSearch& search, TextOut& out) {
  FileSystem& files = platform.Env().Files();
  out.flush();  // anything before it comes first
  const ScreenForm text = LoadExports(files, config).textUtf8 ? ScreenForm::kTextUtf8 : ScreenForm::kText;
  const std::unique_ptr<ListingOutput> output =
      json ? OpenJsonExport(files, kStandardOutputName, config.hostBoardName, WriteMode::kStandardOutput)
           : OpenFullScreenExport(files, kStandardOutputName, text, WriteMode::kStandardOutput);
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

// The file --import names ("-": standard input), read three times: first to
// name every fault before the lock is taken, then twice under the lock (to
// tell each listing's fate, and to write them), so that no listing is held
// in memory. It is opened before the door changes into its installation (the
// path is the sysop's, from where the command was started) and stays open,
// so the second reading reads the same file; standard input is kept for it,
// in memory up to 256 KiB and beyond that in a file of TMPDIR that has no
// name, gone however the command ends.
class ImportReading {
 public:
  ImportReading(Platform& platform, const std::string& path) : platform_(platform), path_(path) {
    if (path == "-") return;
    fd_ = open(ResolveName(platform.Env().Files(), path).c_str(),
               O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) Check(platform, errno, path);
    struct stat info;
    if (fstat(fd_, &info) != 0) Check(platform, errno, path);
    // A device or FIFO may never end (/dev/zero): only regular files are read.
    if (!S_ISREG(info.st_mode)) Check(platform, S_ISDIR(info.st_mode) ? EISDIR : kErrorNotAFile, path);
  }
  ~ImportReading() {
    if (fd_ >= 0) (void)close(fd_);  // only read
    if (spool_ >= 0) (void)close(spool_);
  }
  ImportReading(const ImportReading&) = delete;
  ImportReading& operator=(const ImportReading&) = delete;

  // The first reading: every fault the file shows by itself named (the
  // command ends), before the lock is taken.
  void First() {
    const ImportRead read = ReadImportFile(
        [this](char* buffer, std::size_t size) { return FirstBytes(buffer, size); },
        [](ImportedListing&&) {}, kMaxImportBytes, &platform_.Env().Files());
    Check(platform_, read.error, path_ == "-" ? "standard input" : path_);
    if (!read.problems.empty()) BadData(read.problems);
  }

  // The second: each listing again, in the file's order.
  void Again(const std::function<void(ImportedListing&&)>& each) {
    const int fd = spool_ >= 0 ? spool_ : fd_;
    if (fd >= 0 && lseek(fd, 0, SEEK_SET) != 0) Check(platform_, errno, path_);
    std::string_view kept = kept_;
    const ImportRead read = ReadImportFile(
        [fd, &kept](char* buffer, std::size_t size) -> long {
          if (fd >= 0) return ReadSome(fd, buffer, size);
          const std::size_t n = std::min(size, kept.size());
          kept.copy(buffer, n);
          kept.remove_prefix(n);
          return static_cast<long>(n);
        },
        each, kMaxImportBytes, &platform_.Env().Files());
    Check(platform_, read.error, path_ == "-" ? "standard input" : path_);
    // A file changed since the first reading: its faults are named, and the
    // change adds nothing, as its listings no longer agree with the count.
    if (!read.problems.empty()) BadData(read.problems);
  }

  [[noreturn]] void BadData(const std::vector<std::string>& problems) {
    for (const std::string& problem : problems) Fault(platform_, ShellUtf8(path_) + ": " + problem);
    EndProgram(kExitBadData);
  }

 private:
  static long ReadSome(int fd, char* buffer, std::size_t size) {
    for (;;) {
      const long got = read(fd, buffer, size);
      if (got >= 0) return got;
      if (errno != EINTR) return -errno;
    }
  }

  // Standard input as it comes, kept for the second reading: in memory
  // while it is small, in the file of TMPDIR once it is not.
  long FirstBytes(char* buffer, std::size_t size) {
    if (path_ != "-") return ReadSome(fd_, buffer, size);
    const long got = ReadSome(0, buffer, size);
    if (got <= 0) return got;
    if (spool_ < 0 && kept_.size() + static_cast<std::size_t>(got) <= kKeptInMemory) {
      kept_.append(buffer, static_cast<std::size_t>(got));
      return got;
    }
    if (spool_ < 0) {
      const char* tmp = std::getenv("TMPDIR");
      std::string name = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                         "/dialbook-import.XXXXXX";
      spool_ = mkstemp(name.data());
      if (spool_ < 0) Check(platform_, errno, "a copy of standard input in " + DirectoryOf(name));
      (void)unlink(name.c_str());  // open, it stays until the command ends
      Keep(kept_.data(), kept_.size());
      std::string().swap(kept_);
    }
    Keep(buffer, static_cast<std::size_t>(got));
    return got;
  }

  void Keep(const char* bytes, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
      const long put = write(spool_, bytes + done, size - done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) Check(platform_, put < 0 ? errno : EIO, "a copy of standard input");
      done += static_cast<std::size_t>(put);
    }
  }

  static constexpr std::size_t kKeptInMemory = 256 * 1024;

  Platform& platform_;
  std::string path_;
  int fd_ = -1;
  int spool_ = -1;
  std::string kept_;  // standard input while it is small
};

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
            TextOut& out) {
  const ChangeOutcome outcome = RemoveListings(platform, config, ids);
  if (!outcome.unreadableIndex.empty()) Unreadable(platform, outcome.unreadableIndex);
  if (!outcome.unwritableBulletin.empty()) Unreadable(platform, outcome.unwritableBulletin);
  if (!outcome.problems.empty()) BadData(platform, "", outcome.problems);
  if (outcome.byPosition) Fault(platform, kPositionNote);
  std::string lines;
  for (const auto& [id, board] : outcome.removed) {
    lines += "removed " + id + " ";
    AppendShellText(lines, board);
    lines += '\n';
  }
  out << lines;
}

// The listing as it now stands: its id and RECORD-N, then each field as
// --edit takes it.
void Edit(Platform& platform, const DoorConfig& config, const SysopTool& tool, TextOut& out) {
  const ChangeOutcome outcome = EditListingFields(platform, config, tool.ids[0], tool.edits);
  if (!outcome.unreadableIndex.empty()) Unreadable(platform, outcome.unreadableIndex);
  if (!outcome.unwritableBulletin.empty()) Unreadable(platform, outcome.unwritableBulletin);
  if (!outcome.problems.empty()) BadData(platform, "", outcome.problems);
  if (outcome.byPosition) Fault(platform, kPositionNote);
  std::string lines = outcome.edited.id + " " + outcome.editedName + "\n";
  for (const ListingField& field : ListingFields()) {
    lines += std::string(field.name) + "=";
    AppendShellText(lines, FieldValue(field, outcome.edited));
    lines += '\n';
  }
  lines += "created=" + outcome.edited.created + "\nupdated=" + outcome.edited.updated + "\n";
  out << lines;
}

void Import(Platform& platform, const DoorConfig& config, ImportReading& file,
            TextOut& out) {
  const ChangeOutcome outcome = ImportListings(
      platform, config,
      [&file](const std::function<void(ImportedListing&&)>& each) { file.Again(each); });
  if (!outcome.unreadableIndex.empty()) Unreadable(platform, outcome.unreadableIndex);
  if (!outcome.unwritableBulletin.empty()) Unreadable(platform, outcome.unwritableBulletin);
  if (!outcome.problems.empty()) file.BadData(outcome.problems);
  out << "added " << outcome.added << (outcome.added == 1 ? " listing" : " listings")
      << ", updated " << outcome.updated << ", left " << outcome.left << "\n";
}

void Run(Platform& platform, const SysopTool& tool, const DoorOptions& options, TextOut& out) {
  std::optional<ImportReading> import;
  if (tool.kind == SysopTool::Kind::kImport) {
    import.emplace(platform, tool.importFile);
    import->First();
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
  ChangeLock lock(platform.Env().Files());
  SharedListLock shared(platform.Env());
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
    case SysopTool::Kind::kEdit:
      Edit(platform, config, tool, out);
      break;
    case SysopTool::Kind::kImport:
      Import(platform, config, *import, out);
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

int RunSysopTool(const SysopTool& tool, const DoorOptions& options, TextOut& out) {
  PosixEnvironment environment;
  return RunSysopTool(environment, tool, options, out);
}

int RunSysopTool(Environment& environment, const SysopTool& tool, const DoorOptions& options,
                 TextOut& out) {
  CommandPlatform platform(true, environment);
  try {
    Run(platform, tool, options, out);
  } catch (const ProgramEnded& ended) {
    return ended.exitCode;
  }
  return kExitNormal;
}

}  // namespace dialbook
