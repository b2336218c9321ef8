// The DOOR.SYS drop file that the board leaves for the door: the port (local
// or remote), the caller's name, graphics mode and record number; and the
// choice between it and a door32.sys in the board's drop-file directory.
#pragma once

#include <string>
#include <vector>

#include "doorio/door_context.h"
#include "doorio/platform.h"

namespace dialbook {

// The most minutes left that line 19 can hold as a limit: a day. Boards write
// larger numbers (9999, 32767, 65535) for a caller without a limit.
inline constexpr int kMostMinutesLeft = 1440;

// The last line of DOOR.SYS that the door reads.
inline constexpr int kDropFileLinesRead = 26;

// The minutes left of line 19 (spaces around it allowed), or -1 when the line
// holds no sane limit: not a number, 0, or more than kMostMinutesLeft.
int MinutesLeft(const std::string& line);

// Fills localMode, commPort, callerName, minutesLeft, ansiGraphics and
// callerRecord from lines 1, 10, 19, 20 and 26 of the lines given; missing
// lines are empty texts.
void TakeDropFileLines(const std::vector<std::string>& lines, DoorContext& context);

// Reads lines 1 to 26 of the file and takes them. Opening and reading are
// checked.
void ReadDropFile(Platform& platform, const std::string& path, DoorContext& context);

// The drop file to read in the board's drop-file directory: `doorSysPath`,
// its DOOR.SYS, when that is there (in any case); otherwise the directory's
// door32.sys, as it is spelt there, when that is there; otherwise `doorSysPath` still, which is then
// reported missing.
std::string ChooseDropFile(const std::string& doorSysPath);

}  // namespace dialbook
