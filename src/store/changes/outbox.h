// The outbox, Outbox.dbk: what this board's own changes were, for sharing
// them with other boards. One line per listing changed, "SEQ OP ID" (OP
// CHANGE or DELETE, ID the listing's stable id), SEQ rising by one from 1
// and serving as the listing's version. The file exists only where the
// directory is shared (--net-export makes it); without it nothing is
// recorded. Each change records its lines in its own journal (kOutbox)
// before its plan, and they are appended when the change ends, or by the
// recovery that finishes it: a change is in the outbox exactly when it is
// in the list.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "doorio/file_system.h"
#include "listings/stable_id.h"
#include "store/changes/change_journal.h"

namespace dialbook {

inline constexpr const char* kOutboxFileName = "Outbox.dbk";

struct OutboxLine {
  uint64_t seq = 0;
  bool deleted = false;  // DELETE; CHANGE otherwise
  std::string id;

  bool operator==(const OutboxLine&) const = default;
};

// The journal's payload for `lines`, and back (lines that do not read as
// one are left out).
std::string EncodeOutboxLines(const std::vector<OutboxLine>& lines);
std::vector<OutboxLine> DecodeOutboxLines(std::string_view payload);

// Whether the directory is shared: the outbox exists.
bool OutboxKept(FileSystem& files);

// The last SEQ the outbox holds (0 for none or no file). 0 or errno.
int LastOutboxSeq(FileSystem& files, uint64_t& seq);

// Every whole line of the outbox in order. 0 or errno.
int ReadOutbox(FileSystem& files, std::vector<OutboxLine>& lines);

// Records the change's lines in its journal, numbered on from the outbox's
// last: `ids` CHANGE, `deletedIds` DELETE. Nothing when the outbox is not
// kept. 0 or errno.
int RecordOutbox(ChangeJournal& journal, const std::vector<std::string>& ids,
                 const std::vector<std::string>& deletedIds);

// Adds the ids the outbox says were deleted to `ids`: a new listing's id
// is never one another board keeps a tombstone for.
void AddDeletedOutboxIds(FileSystem& files, StableIdSet& ids);

// Appends the lines above the outbox's last SEQ (a line a kill cut short
// is cut off first) and flushes them. 0 or errno.
int AppendOutbox(FileSystem& files, const std::vector<OutboxLine>& lines);

// Creates an empty outbox when there is none, its name flushed. 0 or errno.
int StartOutbox(FileSystem& files);

}  // namespace dialbook
