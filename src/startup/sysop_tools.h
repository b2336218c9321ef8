// The sysop's commands from the shell: --list, --export json|text, --remove
// and --import, and the sharing's --net-keygen, --net-export, --net-import
// and --net-dump. They run on the same store code, change lock and journal as
// a caller's changes: each waits for the lock as a caller's change does,
// finishes a change that a killed door left, and then reads or changes the
// directory.
#pragma once

#include <string>
#include <vector>

#include "doorio/text_out.h"
#include "startup/door.h"

namespace dialbook {

struct SysopTool {
  enum class Kind { kNone, kList, kExport, kRemove, kImport, kVerify, kNetKeygen, kNetExport,
                    kNetImport, kNetDump, kEdit };
  Kind kind = Kind::kNone;
  bool json = false;             // --list --json, --export json
  std::vector<std::string> ids;  // --remove, --edit: stable ids or RECORD-N
  std::vector<std::string> edits;  // --edit: FIELD=VALUE, as the shell gives them
  std::string importFile;        // --import: taken from where the door was started
  std::string match;             // --list --match: the search, as a caller types it in View
  bool stateNow = false;         // --net-export --net-state
  int silentDays = 0;            // --list --silent: only boards silent that many days or more
};

// The exit codes beside a visit's: a file failure is its errno, as ever.
// Data the command was given and cannot use (an import with bad listings,
// an id that names no listing): one line per fault, nothing changed.
inline constexpr int kExitBadData = 65;
// The list cannot be changed until the sysop mends what a change cut short
// left (the line says what).
inline constexpr int kExitNeedsMending = 1;
// Another node held the change lock past the wait a caller's change allows.
inline constexpr int kExitLockBusy = 75;

// Runs the command in the installation of `options`; what it prints goes to
// `out`, faults and the wait message to standard error. Returns the exit code.
int RunSysopTool(const SysopTool& tool, const DoorOptions& options, TextOut& out);
// The same over `environment`'s file calls and clock (main()'s).
int RunSysopTool(Environment& environment, const SysopTool& tool, const DoorOptions& options,
                 TextOut& out);

}  // namespace dialbook
