// The mark files of the sharing: one number each, how far a pass has got
// (the last outbox line sent, the last message of the area read, the last
// MSGID serial given). A mark is replaced whole and flushed, so a kill
// leaves the old number or the new one, never half of either; each pass
// moves its mark only after what the mark covers is on the disk.
#pragma once

#include <cstdint>
#include <string>

#include "doorio/file_system.h"

namespace dialbook {

inline constexpr const char* kOutboxMarkFileName = "Outbox.mrk";
inline constexpr const char* kAreaMarkFileName = "Area.mrk";
inline constexpr const char* kSerialMarkFileName = "Serial.mrk";

struct Mark {
  uint64_t value = 0;  // 0 when there is no mark file yet
  std::string problem;  // a file that is not one number: nothing moves past it
};

Mark ReadMark(FileSystem& files, const std::string& path);

// Replaces the mark with `value`, flushed with its name. 0 or errno.
int WriteMark(FileSystem& files, const std::string& path, uint64_t value);

}  // namespace dialbook
