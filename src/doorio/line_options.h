// How the caller's line and the sysop's view are set up, as the command line
// gives them: what the real platform is built from.
#pragma once

#include <string>

namespace dialbook {

struct LineOptions {
  std::string line = "stdio";  // "stdio", a device path, or "fd:N"
  std::string monitorPath;     // console and screen of a remote stdio visit
  bool setup = false;          // set-up mode: the standard streams are the sysop's from the start
  bool utf8 = false;           // the caller's terminal speaks UTF-8
  bool telnet = true;          // false: a socket line carries plain bytes
  long baud = 0;               // a serial line's speed to set; 0: as it is
  int idleMinutes = 10;        // 0: no inactivity limit
};

}  // namespace dialbook
