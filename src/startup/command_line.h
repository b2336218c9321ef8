// The command line: "/C" for set-up mode and the options that tell the door
// how it is connected on Linux. Usage errors are refused with exit code 64.
#pragma once

#include <string>
#include <vector>

#include "doorio/posix/platform_posix.h"
#include "startup/door.h"
#include "startup/sysop_tools.h"

namespace dialbook {

struct CommandLine {
  DoorOptions door;
  LineOptions line;
  SysopTool tool;  // --list, --export, --remove, --import: no visit
  bool runDoor = true;  // false: print `message` and end with `exitCode`
  int exitCode = 0;
  std::string message;  // help or version (stdout), or a usage error (stderr)
};

CommandLine ParseCommandLine(const std::vector<std::string>& args);

// Prints the message of a command line that does not run the door and
// returns its exit code.
int FinishCommandLine(const CommandLine& commandLine);

}  // namespace dialbook
