// The two records filled at start-up and read by every part of the door:
// who the caller is and how they are connected, and the configuration.
#pragma once

#include <cstdint>
#include <string>

#include "doorio/record_number.h"

namespace dialbook {

struct DoorContext {
  bool localMode = false;
  int16_t commPort = 2;
  bool ansiGraphics = true;
  std::string callerName;
  CallerRecord callerRecord;  // as DOOR.SYS gives it; names the listing files
  int minutesLeft = -1;      // the caller's time on the board; -1: no limit
  int callerHandle = -1;     // door32.sys: the caller's socket or terminal; -1: none
};

struct DoorConfig {
  std::string dropFileDir;
  std::string fullBulletinPath;
  std::string shortBulletinPath;
  std::string hostBoardName;
  std::string spareSetting;
  std::string dropFilePath;  // dropFileDir + "/Door.sys" (or its door32.sys), or --dropfile
};

}  // namespace dialbook
