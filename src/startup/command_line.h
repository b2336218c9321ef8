// The command line: "/C" for set-up mode and the options that tell the door
// how it is connected on Linux, read by one table of options that also
// writes --help. Usage errors are refused with exit code 64.
#pragma once

#include <string>
#include <vector>

#include "startup/door.h"
#include "startup/sysop_tools.h"

namespace dialbook {

// Everything the command line asks for.
struct Options {
  DoorOptions door;  // the visit's, with its line; --check and --rebuild
  SysopTool tool;    // --list, --export, --remove, --import: no visit
  bool json = false;  // --json, which goes with --list
  bool runDoor = true;  // false: print `message` and end with `exitCode`
  int exitCode = 0;
  std::string message;  // help or version (stdout), or a usage error (stderr)
};

Options ParseCommandLine(const std::vector<std::string>& args);

// Prints the message of a command line that does not run the door and
// returns its exit code.
int FinishCommandLine(const Options& options);

}  // namespace dialbook
