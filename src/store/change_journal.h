// The door's own record of a change in progress, Dialbook.jnl, written
// under the change lock before any file changes and removed when the change
// is complete. A journal found under the lock was left by a door that was
// killed mid-change: the change is finished (Delete) or its bulletins are
// rebuilt (Add, Edit), so the directory is whole again before anyone uses it.
#pragma once

#include <string>

#include "doorio/door_context.h"
#include "doorio/platform.h"

namespace dialbook {

inline constexpr const char* kJournalFileName = "Dialbook.jnl";

class ChangeJournal {
 public:
  ChangeJournal() = default;
  ~ChangeJournal();
  ChangeJournal(const ChangeJournal&) = delete;
  ChangeJournal& operator=(const ChangeJournal&) = delete;

  // Writes the journal's first lines and flushes them to disk. 0 or errno.
  int Begin(const std::string& lines);
  // Goes on with the journal a killed door left. 0 or errno.
  int Resume();
  // Adds one line of progress.
  void Step(const std::string& line);
  // The change is complete: the journal goes.
  void End();

 private:
  int fd_ = -1;
};

// Journals for the three changes. Delete names the caller's record number,
// the listing deleted and the caller's listing count before the change;
// Temp.Idx already holds the new index.
std::string AddJournal();
std::string EditJournal();
std::string DeleteJournal(const std::string& record, int choice, int count);

// Erases the deleted listing's file and moves the higher-numbered ones down,
// recording each step, then puts Temp.Idx in place. When `resuming` a killed
// change, `done` holds the steps it recorded ("erased", "renamed N",
// "indexed"), each line ended by CR LF.
void RunDeleteSteps(Platform& platform, ChangeJournal& journal, const std::string& record,
                    int choice, int count, bool resuming, const std::string& done);

// Whether a change is under way or was cut short.
bool JournalExists();

// With the change lock held: finishes what a killed door left in its
// journal, and removes the half-written listing files and bulletins it left.
// Does nothing when there is no journal.
void RecoverChange(Platform& platform, const DoorConfig& config);

// At start-up: when a journal is there, takes the lock and recovers.
void RecoverInterruptedChange(Platform& platform, const DoorConfig& config);

}  // namespace dialbook
