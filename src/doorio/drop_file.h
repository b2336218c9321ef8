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

// A board that writes both DOOR.SYS and door32.sys writes them for one visit
// within this many seconds of each other.
inline constexpr int kDropFilesOfOneVisitSeconds = 60;

// Which drop file a visit reads when more than one is there.
struct DropFileChoice {
  std::string path;  // the one to read; the path asked for when none is there
  // The other drop files there, not read: older spellings, and a door32.sys
  // beside the DOOR.SYS read.
  std::vector<std::string> passedOver;
  // Another spelling of the one read, exactly as new: no telling which the
  // board wrote for this visit. "" when there is none.
  std::string asNew;
};

// The board writes a drop file for each visit, so of the spellings of one
// name there (door.sys, DOOR.SYS, ...) the newest is this visit's. With
// `door32Beside`, `path` names the DOOR.SYS of the board's drop-file
// directory, and the directory's door32.sys is read in its place when there
// is no DOOR.SYS or when it is newer by more than
// kDropFilesOfOneVisitSeconds; otherwise only the spellings of `path` count.
DropFileChoice ChooseDropFile(FileSystem& files, const std::string& path, bool door32Beside);

// The line that refuses a visit when `choice.asNew` is not "".
std::string AsNewReport(const DropFileChoice& choice);

}  // namespace dialbook
