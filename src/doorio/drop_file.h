// The DOOR.SYS drop file that the board leaves for the door: the port (local
// or remote), the caller's name, graphics mode and record number.
#pragma once

#include <string>

#include "doorio/door_context.h"
#include "doorio/platform.h"

namespace dialbook {

// The most minutes left that line 19 can hold as a limit: a day. Boards write
// larger numbers (9999, 32767, 65535) for a caller without a limit.
inline constexpr int kMostMinutesLeft = 1440;

// The minutes left of line 19 (spaces around it allowed), or -1 when the line
// holds no sane limit: not a number, 0, or more than kMostMinutesLeft.
int MinutesLeft(const std::string& line);

// Fills localMode, commPort, callerName, minutesLeft, ansiGraphics and
// callerRecord from lines 1, 10, 19, 20 and 26. Opening and reading are
// checked.
void ReadDropFile(Platform& platform, const std::string& path, DoorContext& context);

}  // namespace dialbook
