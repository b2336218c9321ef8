// The framing of Dialbook.jnl, the change journal: a sequence of records,
// each a length, a checksum, a type and a payload, so that a record torn by
// a crash or damaged on the disk is recognised and never acted on. One
// reader for every use; it never throws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dialbook {

enum class JournalRecordType : uint8_t {
  kBegin = 1,        // a change starts; payload "ADD", "EDIT", "DELETE",
                     // "REMOVE", "IMPORT"
                     // or "IDS"
  kAddPlan = 2,      // Add's new files are whole on the disk: finish it
  kDeletePlan = 3,   // Delete's new index is whole: finish it
  kDeleteMoved = 4,  // every listing after the deleted one is under its moving name
                     // (for --remove, the payload names the owner's record)
  kImportPlan = 5,   // --import's new files are whole on the disk: finish it
  kRemovePlan = 6,   // --remove's new index is whole: finish it
  kIdsPlan = 7,      // old listings' files with their new ids are whole: finish it
  kOutbox = 8,       // the change's outbox lines (outbox.h), appended when it ends
  kReplacePlan = 9,  // other boards' listings: new files and index whole, finish it
  kImportRanges = 10, // --import's new files and index are whole on the disk,
                     // named by each owner's new numbers: finish it
};

// The largest payload a record may have. A plan names each owner or each
// listing it changes (--remove of 50,000 listings writes about 0.3 MB), so
// this is far beyond any real one; a length past it is damage, not a record still
// being written. A plan that would pass it is never written.
inline constexpr uint32_t kMaxJournalPayload = 64u * 1024 * 1024;

struct JournalRecord {
  JournalRecordType type;
  std::string payload;
};

// CRC-32C (Castagnoli) of `bytes`.
uint32_t Crc32c(std::string_view bytes);

// One record as it is appended: 4 bytes of payload length and 4 of checksum
// (of the type and payload), little-endian, then the type byte and the payload.
std::string EncodeJournalRecord(JournalRecordType type, std::string_view payload);

// The next line of a plan's payload, whose lines end at LF, taken off the
// front of `rest`; nothing when no whole line is left.
std::optional<std::string_view> PayloadLine(std::string_view& rest);

struct JournalContents {
  std::vector<JournalRecord> records;  // the whole records, in order
  bool tornTail = false;  // the last record was cut short: a crash while it
                          // was written, before anything depended on it
  std::string damage;     // why a record is not to be trusted; "" when none
};

// Reads whole records until the end. A record cut short at the end (the
// file's own end, or nothing but zero bytes after it) is a torn tail; a
// checksum that does not match, or a type the door does not write, is
// damage, and nothing after it is read.
JournalContents ParseJournal(std::string_view bytes);

}  // namespace dialbook
