// The door's own record of a change in progress, Dialbook.jnl: created under
// the change lock before any file changes, a framed record flushed before
// each step that recovery relies on, and removed when the change is
// complete. A journal found under the lock was left by a door that was
// killed or failed mid-change (see change_recovery.h).
#pragma once

#include <string>
#include <string_view>

#include "doorio/file_system.h"
#include "listings/door_file_names.h"
#include "store/changes/journal_format.h"

namespace dialbook {


class ChangeJournal {
 public:
  explicit ChangeJournal(FileSystem& files) : files_(files) {}
  ~ChangeJournal();  // a change cut short keeps its journal for the next run
  ChangeJournal(const ChangeJournal&) = delete;
  ChangeJournal& operator=(const ChangeJournal&) = delete;

  // Creates the journal (exclusively, never through a link), writes the
  // kBegin record for `operation` and flushes it and the journal's name to
  // the disk. 0 or errno; on failure no journal is left.
  int Begin(std::string_view operation);
  // Goes on with the journal a door left, whose whole records take
  // `validSize` bytes: a torn tail is cut off first. 0 or errno.
  int Resume(long validSize);
  // Appends one record and flushes it. 0 or errno.
  int Append(JournalRecordType type, std::string_view payload);
  // The change is complete: its outbox lines (a kOutbox record) are
  // appended to the outbox, then the journal goes. 0 or errno.
  int End();
  // The file calls the journal is written with, for the steps it records.
  FileSystem& files() { return files_; }

 private:
  FileSystem& files_;
  int fd_ = -1;
  std::string outbox_;  // the kOutbox payloads appended
};

enum class JournalFound {
  kNone,        // no journal: no change was cut short
  kFound,       // a regular file, read
  kNotAFile,    // something else has the name (a link, a FIFO, a directory)
  kUnreadable,  // a journal that could not be read (`error`)
};

struct JournalOnDisk {
  JournalFound found = JournalFound::kNone;
  JournalContents contents;
  long validSize = 0;  // bytes of whole records
  int error = 0;
};

// Reads Dialbook.jnl, opened only when it is a regular file (never waiting
// on a FIFO, never through a link).
JournalOnDisk ReadJournalFile(FileSystem& files);

// Whether anything has the journal's name.
bool JournalExists(FileSystem& files);

}  // namespace dialbook
