// The settings of Dialbook.ini beside its outputs: [listings] (the form's
// addresses), [view] (search and order
// in View) and [verify] (how --verify checks that the boards still answer,
// and whether boards long silent are hidden). Each is off, or at its
// default, when the file or the key is missing or its value is not sound;
// --check and every start name such a value (through LoadExports).
#pragma once

#include <string>

#include "doorio/file_system.h"

namespace dialbook {

struct ViewSettings {
  bool search = false;  // search = yes: "/" or "S" and "O" at View's prompt
};

struct VerifySettings {
  int timeoutSeconds = 10;  // timeout: for a connection and a telnet board's first byte
  int connections = 32;     // connections: checks at once
  bool allowPrivate = false;  // allow_private: loopback, private and link-local addresses too
  int hideSilentDays = 0;     // hide_silent_days: 0 shows every board
};

struct ListingsSettings {
  // addresses = yes: Add and Edit ask for telnet, SSH, web and the software
  // on a second screen of the form, and a caller's Add of a board listed
  // already (its name, and its telnet address or telephone) is refused.
  bool addresses = false;
};

struct DoorSettings {
  ListingsSettings listings;
  ViewSettings view;
  VerifySettings verify;
};

// Reads Dialbook.ini from the installation directory (the current one).
DoorSettings LoadDoorSettings(FileSystem& files);

}  // namespace dialbook
