// --net-export: this board's changes since the last run, posted to the echo
// area as one message each (CHANGE with the whole listing, or DELETE),
// signed with the board's key; the RESENDs other boards' STATEs called for;
// and a STATE of every listing here when its period has passed (or when
// asked). The caller holds the change lock. Each message is whole on the
// disk before the outbox's mark moves past it, and MSGID serials are
// reserved before they are used: a run killed at any point sends again at
// most what the version rule absorbs, and never gives a serial twice.
#pragma once

#include <cstdint>
#include <string>

#include "doorio/platform.h"
#include "network/net_config.h"

namespace dialbook {

inline constexpr const char* kStateMarkFileName = "State.mrk";

struct NetExportOutcome {
  int changes = 0;  // CHANGE and DELETE messages written
  int resends = 0;  // RESEND messages
  int states = 0;   // STATE parts
  std::string problem;  // a fault that stopped the run before anything was sent
};

NetExportOutcome NetExport(Platform& platform, const NetworkConfig& network, int64_t now,
                           bool stateNow);

}  // namespace dialbook
