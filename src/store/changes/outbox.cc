/*
 * Numbers, journals and appends the lines that say which listings a change touched. Lines end in
 * LF in a journal payload and in CR LF in the outbox itself, and ReadLine parses both.
 * RecordOutbox numbers a change's lines from the outbox as it then stands, and AppendOutbox adds
 * them later, so no other change may append in between. Without an outbox both do nothing and
 * return 0.
 */
#include "store/changes/outbox.h"

#include <fcntl.h>
#include <algorithm>
#include <cerrno>

#include "doorio/file_ops.h"
#include "doorio/file_system.h"

namespace dialbook {
namespace {

constexpr std::string_view kChange = "CHANGE";
constexpr std::string_view kDelete = "DELETE";

// Splits at the first two spaces only: in "3 DELETE CCCCCCCC" they sit at 1 and 8, the operation
// is the six characters between them, and all the rest is the id. `line` is written only once
// every check has passed.
bool ReadLine(std::string_view text, OutboxLine& line) {
  const std::size_t first = text.find(' ');
  const std::size_t second = first == std::string_view::npos ? first : text.find(' ', first + 1);
  // Nineteen digits at most: even 9999999999999999999 fits in 64 bits, so the sum below cannot
  // overflow.
  if (second == std::string_view::npos || first == 0 || first > 19) return false;
  uint64_t seq = 0;
  for (char ch : text.substr(0, first)) {
    if (ch < '0' || ch > '9') return false;
    seq = seq * 10 + static_cast<uint64_t>(ch - '0');
  }
  const std::string_view op = text.substr(first + 1, second - first - 1);
  if (seq == 0 || (op != kChange && op != kDelete) || second + 1 == text.size()) return false;
  line.seq = seq;
  line.deleted = op == kDelete;
  line.id = std::string(text.substr(second + 1));
  return true;
}

std::string LineText(const OutboxLine& line) {
  return std::to_string(line.seq) + " " + std::string(line.deleted ? kDelete : kChange) + " " +
         line.id;
}

// The outbox's bytes, whole; "" and 0 when there is none.
int ReadBytes(FileSystem& files, std::string& bytes) {
  bytes.clear();
  // The outbox is the door's own file under its own name, kept only where
  // that name is there (OutboxKept): no other spelling is looked for, which
  // would read a directory of every listing file at each new id.
  if (!NameTaken(files, kOutboxFileName)) return 0;
  InputFile file(files);
  if (const int error = file.Open(kOutboxFileName); error != 0) return error == ENOENT ? 0 : error;
  char block[65536];
  for (long got; (got = file.Read(block, sizeof block)) != 0;) {
    if (got < 0) return static_cast<int>(-got);
    bytes.append(block, static_cast<std::size_t>(got));
  }
  return 0;
}

// The whole lines of `bytes` (each ended by CR LF).
std::vector<OutboxLine> WholeLines(std::string_view bytes, std::size_t& wholeSize) {
  std::vector<OutboxLine> lines;
  wholeSize = 0;
  for (std::size_t at = 0;;) {
    const std::size_t end = bytes.find("\r\n", at);
    if (end == std::string_view::npos) break;
    OutboxLine line;
    // A whole line that does not parse is left out but still counts towards wholeSize, so
    // AppendOutbox does not cut it off. For "1 CHANGE AAAAAAAA", CR LF, "2 CHANGE BB", one line is
    // returned and wholeSize is 19, where the torn part starts.
    if (ReadLine(bytes.substr(at, end - at), line)) lines.push_back(std::move(line));
    at = end + 2;
    wholeSize = at;
  }
  return lines;
}


}  // namespace

std::string EncodeOutboxLines(const std::vector<OutboxLine>& lines) {
  std::string payload;
  for (const OutboxLine& line : lines) payload += LineText(line) + "\n";
  return payload;
}

std::vector<OutboxLine> DecodeOutboxLines(std::string_view payload) {
  std::vector<OutboxLine> lines;
  while (!payload.empty()) {
    std::size_t end = payload.find('\n');
    if (end == std::string_view::npos) end = payload.size();
    OutboxLine line;
    if (ReadLine(payload.substr(0, end), line)) lines.push_back(std::move(line));
    payload.remove_prefix(std::min(payload.size(), end + 1));
  }
  return lines;
}

bool OutboxKept(FileSystem& files) { return NameTaken(files, kOutboxFileName); }

int ReadOutbox(FileSystem& files, std::vector<OutboxLine>& lines) {
  std::string bytes;
  if (const int error = ReadBytes(files, bytes); error != 0) return error;
  std::size_t whole = 0;
  lines = WholeLines(bytes, whole);
  return 0;
}

// Relies on SEQ rising down the file, so that the last line read holds the highest. A failed read
// also gives 0 in `seq`, so check the returned error before numbering from it.
int LastOutboxSeq(FileSystem& files, uint64_t& seq) {
  std::vector<OutboxLine> lines;
  const int error = ReadOutbox(files, lines);
  seq = lines.empty() ? 0 : lines.back().seq;
  return error;
}

int RecordOutbox(ChangeJournal& journal, const std::vector<std::string>& ids,
                 const std::vector<std::string>& deletedIds) {
  FileSystem& files = journal.files();
  if (!OutboxKept(files) || (ids.empty() && deletedIds.empty())) return 0;
  uint64_t seq = 0;
  if (const int error = LastOutboxSeq(files, seq); error != 0) return error;
  std::vector<OutboxLine> lines;
  for (const std::string& id : ids) lines.push_back({++seq, false, id});
  for (const std::string& id : deletedIds) lines.push_back({++seq, true, id});
  return journal.Append(JournalRecordType::kOutbox, EncodeOutboxLines(lines));
}

void AddDeletedOutboxIds(FileSystem& files, StableIdSet& ids) {
  std::vector<OutboxLine> lines;
  (void)ReadOutbox(files, lines);  // none read: none deleted here to keep
  // Each line counts by itself: an id once deleted is added even if a later line changes it.
  for (const OutboxLine& line : lines) {
    if (line.deleted) ids.Add(line.id);
  }
}

// Can be run again with the same lines after stopping partway: the last whole line is read afresh,
// and lines at or below its SEQ are left out.
int AppendOutbox(FileSystem& files, const std::vector<OutboxLine>& lines) {
  if (lines.empty() || !OutboxKept(files)) return 0;
  std::string bytes;
  if (const int error = ReadBytes(files, bytes); error != 0) return error;
  std::size_t whole = 0;
  const std::vector<OutboxLine> kept = WholeLines(bytes, whole);
  const uint64_t last = kept.empty() ? 0 : kept.back().seq;
  std::string more;
  for (const OutboxLine& line : lines) {
    if (line.seq > last) more += LineText(line) + "\r\n";
  }
  // With nothing new to add, a torn tail must still be cut off, so both conditions are needed to
  // stop here.
  if (more.empty() && whole == bytes.size()) return 0;
  int fd = -1;
  if (const int error =
          OpenInto(files, fd, kOutboxFileName, O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0)) {
    return error;
  }
  // The cut comes first because O_APPEND writes at the file's end: the first new line would
  // otherwise be joined to the torn one.
  int error = files.Truncate(fd, static_cast<long>(whole));
  if (error == 0) error = WriteAll(files, fd, more);
  if (error == 0) error = files.Sync(fd);
  const int closed = files.Close(fd);
  return error != 0 ? error : closed;
}

int StartOutbox(FileSystem& files) {
  if (OutboxKept(files)) return 0;
  int fd = -1;
  if (const int error = OpenInto(files, fd, kOutboxFileName,
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666)) {
    return error;
  }
  int error = files.Sync(fd);
  const int closed = files.Close(fd);
  if (error == 0) error = closed;
  // Flushing the file does not make its name durable; the directory needs a flush of its own.
  if (error == 0) error = SyncDirectoryOf(files, kOutboxFileName);
  return error;
}

}  // namespace dialbook
