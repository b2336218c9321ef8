// The DOOR32.SYS drop file (door32.sys on Linux): eleven lines that name the
// kind of connection, the caller's socket or terminal by its descriptor, and
// the caller. Read in place of DOOR.SYS under boards that write it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "doorio/door_context.h"
#include "doorio/platform.h"

namespace dialbook {

inline constexpr int kDoor32Lines = 11;

// True when the last component of `path` is "door32.sys" in any case.
bool IsDoor32Name(const std::string& path);

// What is wrong with a door32.sys: the line it is on and what it holds.
struct Door32Fault {
  int line;
  std::string what;
};

// The one-line report of a fault, e.g.
// "nodes/door32.sys line 2: \"x\" is not a handle number".
std::string Door32FaultReport(const std::string& path, const Door32Fault& fault);

// Fills localMode, commPort (0 for a local visit, left as it is otherwise),
// callerRecord (line 5), callerName (line 6, or the handle of line 7 with
// `alias`), minutesLeft (line 9), ansiGraphics (line 10 of 1 or more) and
// callerHandle (line 2; -1 for -1 or 0) from the lines of a door32.sys, as
// read. A file of fewer than eleven lines, or a comm type or handle that is
// not a number, is a fault, and then nothing is changed.
std::optional<Door32Fault> TakeDoor32Lines(const std::vector<std::string>& lines, bool alias,
                                           DoorContext& context);

// Reads the file (opening and reading are checked) and takes its lines; a
// fault ends the program with kExitBadDropFile and its report.
void ReadDoor32File(Platform& platform, const std::string& path, bool alias,
                    DoorContext& context);

// Ends the program with kExitBadDropFile after one line for the sysop.
[[noreturn]] void BadDropFile(Platform& platform, const std::string& report);

}  // namespace dialbook
