// The door from start to end: line check, configuration (or set-up mode),
// drop file, welcome screen and main menu; every exit code comes from here.
#pragma once

#include <string>

#include "doorio/line_options.h"
#include "doorio/platform.h"

namespace dialbook {

struct DoorOptions {
  LineOptions line;      // the caller's line; its `setup`: argument 1 was exactly "/C" or "/c"
  bool check = false;    // --check: check the installation instead of a visit
  bool rebuild = false;  // --rebuild: rewrite the bulletins and outputs now
  bool remote = false;   // --remote: a caller on the line whatever line 1 says
  bool alias = false;    // --alias: door32.sys's caller by handle (line 7)
  bool lineGiven = false;  // --line: the caller's line, whatever a drop file names
  std::string dropFile;  // --dropfile: in place of the configured directory
  std::string home;      // --home: the installation directory
  std::string checkAs;   // --as: the user --check takes the place of (root only)
};

// The --dropfile path, "" when not given; call it before changing into
// --home, since a relative path is taken from where the door was started.
std::string DropFileOption(const DoorOptions& options);

// Runs one visit and returns the exit code.
int RunDoor(Platform& platform, const DoorOptions& options);

}  // namespace dialbook
