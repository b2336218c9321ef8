// --net-import: the messages other boards posted in the echo area since the
// last run, checked one by one and applied as one journalled change, the
// bulletins and outputs rebuilt once. The caller holds the change lock and
// has recovered what a killed door left.
//
// A message is applied only when it reads whole (its CRC), comes from
// another board, names a listing of that same board, and (with signatures
// on) carries a valid signature under that board's key, pinned when the
// board is first heard. One that fails is copied to Quarantine/ with a line
// in Quarantine/Quarantine.log, never applied. The higher version of a
// listing wins; a delete leaves a tombstone. A board's STATE removes what it
// no longer has and asks again (RESEND) for what is missing here. A board
// silent past hide_after_days has its listings hidden, past
// remove_after_days removed; each step is one line on standard error.
// The area's mark moves only once the batch is on the disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "doorio/door_context.h"
#include "doorio/platform.h"
#include "network/net_config.h"

namespace dialbook {

inline constexpr const char* kQuarantineDir = "Quarantine";
inline constexpr const char* kQuarantineLog = "Quarantine/Quarantine.log";

struct NetImportOutcome {
  int read = 0;         // Dialbook messages of other boards read
  int applied = 0;      // changes and deletes that changed a listing
  int quarantined = 0;
  int asked = 0;        // ids asked for again
  std::vector<std::string> notes;  // hidden and removed boards, one line each
  std::string problem;  // a fault that stopped the run before anything changed
};

// A failed file call ends the program with its errno, as the other
// commands' changes do.
NetImportOutcome NetImport(Platform& platform, const DoorConfig& config,
                           const NetworkConfig& network, int64_t now);

// The lines of Quarantine.log, each naming one message kept there.
std::vector<std::string> QuarantinedMessages(FileSystem& files);

}  // namespace dialbook
