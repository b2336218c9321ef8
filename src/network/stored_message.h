// FTS-0001 stored messages, the *.msg files of a message area: a 190-byte
// header (names, subject, date, addresses, attributes) and the text up to a
// NUL. The tosser writes the area's incoming messages this way and scans it
// for the ones to send (Local and not Sent); Dialbook reads and writes it
// with the same rules. Files are named N.msg in lower case, as the tosser
// reads them; 1.msg is the tosser's own (it keeps its high-water mark there).
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doorio/file_system.h"
#include "listings/ftn_address.h"

namespace dialbook {

inline constexpr std::size_t kStoredHeaderSize = 190;

// The attribute bits Dialbook reads or sets.
inline constexpr uint16_t kMsgPrivate = 0x0001;
inline constexpr uint16_t kMsgSent = 0x0008;
inline constexpr uint16_t kMsgLocal = 0x0100;

struct StoredMessage {
  std::string fromUserName;  // at most 35 bytes
  std::string toUserName;    // at most 35 bytes
  std::string subject;       // at most 71 bytes
  std::string dateTime;      // "01 Jan 27  09:45:00", at most 19 bytes
  FtnAddress orig;
  FtnAddress dest;
  uint16_t attribute = 0;
  std::string text;  // lines end with CR; no NUL

  bool operator==(const StoredMessage&) const = default;
};

// FTS-0001's date text for `when` (UTC).
std::string StoredDateTime(std::time_t when);

// The file's bytes; a text holding a NUL is cut there.
std::string EncodeStoredMessage(const StoredMessage& message);
// A message from a file's bytes; nothing for fewer than 190 bytes. The text
// ends at its first NUL or the file's end.
std::optional<StoredMessage> DecodeStoredMessage(std::string_view bytes);

// The numbers of the area's messages (the files named N.msg, N from 1), in
// order. 0 or errno.
int StoredMessageNumbers(FileSystem& files, const std::string& dir, std::vector<uint32_t>& numbers);

// "DIR/N.msg".
std::string StoredMessagePath(const std::string& dir, uint32_t number);

// Writes `message` as the area's next message, numbered above every other
// and never 1: written under a name the tosser does not read, flushed, then
// renamed to N.msg and the directory flushed, so the tosser never sees it
// half written. 0 or errno; `number` is the message's number.
int WriteNewStoredMessage(FileSystem& files, const std::string& dir,
                          const StoredMessage& message, uint32_t& number);

// Reads DIR/N.msg: a regular file only, at most `limit` bytes. 0 or errno
// (EBADMSG for a file too short for its header).
int ReadStoredMessage(FileSystem& files, const std::string& path, StoredMessage& message,
                      std::size_t limit = 1 << 20);

}  // namespace dialbook
