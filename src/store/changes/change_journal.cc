#include "store/changes/change_journal.h"

#include <fcntl.h>

#include <cerrno>

#include "doorio/file_ops.h"
#include "doorio/file_system.h"
#include "store/changes/outbox.h"

namespace dialbook {
namespace {

// The journal is the door's own file, only ever written under its own
// name, so it is looked for under that name alone: every start looks for
// it, and a case-blind search would read a directory of thousands of
// listing files.
constexpr int kNoLinkNoWait = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;


}  // namespace

ChangeJournal::~ChangeJournal() {
  if (fd_ >= 0) (void)files_.Close(fd_);  // every record was flushed already
}

int ChangeJournal::Begin(std::string_view operation) {
  // A stale name (a link, say) is removed first: we hold the lock, and a
  // journal of ours would have been recovered before this.
  if (int error = files_.Unlink(kJournalFileName); error != 0 && error != ENOENT) return error;
  if (int error = OpenInto(files_, fd_, kJournalFileName, O_WRONLY | O_CREAT | O_EXCL | kNoLinkNoWait, 0666)) {
    return error;
  }
  int error = Append(JournalRecordType::kBegin, operation);
  // Nothing may change before the journal's name is on the disk too.
  if (error == 0) error = files_.SyncDirectory(".");
  if (error != 0) {
    (void)files_.Close(fd_);
    fd_ = -1;
    (void)files_.Unlink(kJournalFileName);  // a change that never started
  }
  return error;
}

int ChangeJournal::Resume(long validSize) {
  if (int error = OpenInto(files_, fd_, kJournalFileName, O_WRONLY | O_APPEND | kNoLinkNoWait, 0)) {
    return error;
  }
  struct stat info;
  int error = files_.Fstat(fd_, info);
  // A record appended after a torn one would never be read.
  if (error == 0 && info.st_size != validSize) {
    error = files_.Truncate(fd_, validSize);
    if (error == 0) error = files_.Sync(fd_);
  }
  return error;
}

int ChangeJournal::Append(JournalRecordType type, std::string_view payload) {
  if (fd_ < 0) return EBADF;
  // A record no reader would take back: the change fails before it counts.
  if (payload.size() > kMaxJournalPayload) return EFBIG;
  struct stat info;
  if (int error = files_.Fstat(fd_, info)) return error;
  int error = WriteAll(files_, fd_, EncodeJournalRecord(type, payload));
  if (error == 0) error = files_.Sync(fd_);
  // A record that may not be on the disk must not be acted on by the next
  // door either, while the caller hears that nothing was saved.
  if (error != 0) (void)files_.Truncate(fd_, static_cast<long>(info.st_size));  // the best left to try
  if (error == 0 && type == JournalRecordType::kOutbox) outbox_ += payload;
  return error;
}

int ChangeJournal::End() {
  if (!outbox_.empty()) {
    // Kept in the journal until the outbox holds the lines: a failure here
    // leaves them for the recovery to append.
    if (int error = AppendOutbox(files_, DecodeOutboxLines(outbox_))) return error;
    outbox_.clear();
  }
  if (fd_ >= 0) {
    const int error = files_.Close(fd_);
    fd_ = -1;
    if (error != 0) return error;
  }
  // Once the journal is gone nothing replays the change; a removal that a
  // power cut undoes only makes the next door finish it again, harmlessly.
  const int error = files_.Unlink(kJournalFileName);
  return error == ENOENT ? 0 : error;
}

JournalOnDisk ReadJournalFile(FileSystem& files) {
  JournalOnDisk journal;
  const int fd = files.Open(kJournalFileName, O_RDONLY | kNoLinkNoWait, 0);
  if (fd == -ENOENT) return journal;
  if (fd < 0) {
    journal.found = fd == -ELOOP || fd == -ENXIO ? JournalFound::kNotAFile : JournalFound::kUnreadable;
    journal.error = -fd;
    return journal;
  }
  struct stat info;
  journal.error = files.Fstat(fd, info);
  if (journal.error == 0 && !S_ISREG(info.st_mode)) {
    (void)files.Close(fd);
    journal.found = JournalFound::kNotAFile;
    return journal;
  }
  std::string bytes;
  char block[4096];
  for (long got; journal.error == 0 && (got = files.Read(fd, block, sizeof block)) != 0;) {
    if (got < 0) journal.error = static_cast<int>(-got);
    else bytes.append(block, static_cast<std::size_t>(got));
  }
  (void)files.Close(fd);  // read only
  if (journal.error != 0) {
    journal.found = JournalFound::kUnreadable;
    return journal;
  }
  journal.found = JournalFound::kFound;
  journal.contents = ParseJournal(bytes);
  long size = 0;
  for (const JournalRecord& record : journal.contents.records) {
    size += 9 + static_cast<long>(record.payload.size());
  }
  journal.validSize = size;
  return journal;
}

bool JournalExists(FileSystem& files) { return NameTaken(files, kJournalFileName); }

}  // namespace dialbook
