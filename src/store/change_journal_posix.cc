#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <vector>

#include "bulletins/rewrite_bulletins.h"
#include "doorio/door_io.h"
#include "doorio/file_ops.h"
#include "doorio/text_file.h"
#include "store/change_journal.h"
#include "store/change_lock.h"
#include "store/listing_files.h"
#include "store/user_index.h"

namespace dialbook {
namespace {

// The journal is the door's own file, only ever written under its own
// name, so it is looked for under that name alone: every start looks for
// it, and a case-blind search would read a directory of thousands of
// listing files.
int OpenJournal(int flags) {
  return open(kJournalFileName, flags | O_WRONLY | O_APPEND | O_CLOEXEC, 0644);
}

void EraseJournal() { (void)unlink(kJournalFileName); }

bool HasStep(const std::string& done, const std::string& step) {
  return done.find(step + "\r\n") != std::string::npos;
}

// The listing number after the last "renamed N" step; `choice` when none.
int NextRename(const std::string& done, int choice) {
  int next = choice;
  std::istringstream lines(done);
  for (std::string line; std::getline(lines, line, '\n');) {
    if (line.rfind("renamed ", 0) == 0) next = std::stoi(line.substr(8)) + 1;
  }
  return next;
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool IsListingFile(std::string_view name) {
  return name.size() > 5 && (name[0] == 'U' || name[0] == 'u') &&
         SameName(name.substr(name.size() - 4), ".BBS");
}

// The half-written listing files and bulletins of the killed door. Every
// one of them is written under the change lock, which we hold.
void RemoveStaleFiles(const DoorConfig& config) {
  RemoveStaleReplacements(".", IsListingFile);
  for (const std::string& bulletin : {config.fullBulletinPath, config.shortBulletinPath}) {
    const auto slash = bulletin.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : bulletin.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? bulletin : bulletin.substr(slash + 1);
    if (base.empty()) continue;
    RemoveStaleReplacements(dir, [&base](std::string_view target) { return SameName(target, base); });
  }
}

}  // namespace

ChangeJournal::~ChangeJournal() {
  if (fd_ >= 0) close(fd_);  // a change cut short keeps its journal for the next run
}

int ChangeJournal::Begin(const std::string& lines) {
  fd_ = OpenJournal(O_CREAT | O_TRUNC);
  if (fd_ < 0) return errno;
  if (write(fd_, lines.data(), lines.size()) != static_cast<ssize_t>(lines.size()) ||
      fdatasync(fd_) != 0) {
    const int error = errno == 0 ? EIO : errno;
    close(fd_);
    fd_ = -1;
    EraseJournal();  // never a journal of a change that did not start
    return error;
  }
  return 0;
}

int ChangeJournal::Resume() {
  fd_ = OpenJournal(0);
  return fd_ < 0 ? errno : 0;
}

void ChangeJournal::Step(const std::string& line) {
  const std::string text = line + "\r\n";
  // A lost step only makes a later recovery look at that step again, and
  // every step can be looked at again safely.
  if (fd_ >= 0) (void)!write(fd_, text.data(), text.size());
}

void ChangeJournal::End() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  EraseJournal();  // a stale journal only rebuilds the bulletins again
}

std::string AddJournal() { return "ADD\r\n"; }
std::string EditJournal() { return "EDIT\r\n"; }
std::string DeleteJournal(const std::string& record, int choice, int count) {
  return "DELETE\r\n" + record + "\r\n" + std::to_string(choice) + "\r\n" +
         std::to_string(count) + "\r\n";
}

void RunDeleteSteps(Platform& platform, ChangeJournal& journal, const std::string& record,
                    int choice, int count, bool resuming, const std::string& done) {
  if (!HasStep(done, "erased")) {
    // Until "erased" is recorded no listing has moved, so the file there is
    // still the one deleted.
    const std::string fileName = ListingFileName(record, choice);
    if (EraseFile(fileName) != 0 && !resuming) ScreenWriteLn(platform, "BBS File Erase Failure!");
    journal.Step("erased");
  }
  // After listing j + 1 moves down, no file numbered j + 1 exists until the
  // next step is recorded, so a move that did happen fails harmlessly.
  for (int j = NextRename(done, choice); j <= count - 1; ++j) {
    // Listing j was just erased or moved down: its name is free as spelled.
    (void)RenameFile(ListingFileName(record, j + 1), ListingFileName(record, j),
                     NameLookup::kExact);  // unreported
    journal.Step("renamed " + std::to_string(j));
  }
  if (!HasStep(done, "indexed")) {
    // Temp.Idx is gone only when it was already put in place.
    if (!resuming || FileExists(kTempIndexFileName)) ReplaceIndex(platform);
    journal.Step("indexed");
  }
}

void RecoverChange(Platform& platform, const DoorConfig& config) {
  if (!JournalExists()) return;
  std::vector<std::string> lines;
  {
    TextReader file;
    file.Open(kJournalFileName);
    while (!file.AtEnd()) lines.push_back(file.ReadLine());
  }
  if (lines.size() >= 4 && lines[0] == "DELETE") {
    const std::optional<int16_t> choice = ParseIndexNumber(lines[2]);
    const std::optional<int16_t> count = ParseIndexNumber(lines[3]);
    if (choice && count && *choice >= 1 && *choice <= *count) {
      std::string done;
      for (std::size_t i = 4; i < lines.size(); ++i) done += lines[i] + "\r\n";
      ChangeJournal journal;
      (void)journal.Resume();  // without it the steps are only not recorded
      RunDeleteSteps(platform, journal, lines[1], *choice, *count, true, done);
    }
  }
  RemoveStaleFiles(config);
  ListingRecord scratch;  // not the caller's working listing
  RewriteBulletins(platform, config, scratch, Rewrite::kAfterKill);
  EraseJournal();  // a journal left behind only rebuilds the bulletins again
}

bool JournalExists() { return access(kJournalFileName, F_OK) == 0; }

void RecoverInterruptedChange(Platform& platform, const DoorConfig& config) {
  if (!JournalExists()) return;
  ChangeLock lock(platform);
  RecoverChange(platform, config);
}

}  // namespace dialbook
