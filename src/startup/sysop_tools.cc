#include "startup/sysop_tools.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "doorio/checked.h"
#include "doorio/cp437.h"
#include "doorio/door_context.h"
#include "doorio/door_io.h"
#include "doorio/program_end.h"
#include "startup/command_platform.h"
#include "startup/config_file.h"
#include "store/change_lock.h"
#include "store/change_recovery.h"
#include "store/listing_files.h"
#include "store/listing_ids.h"
#include "store/user_index.h"

namespace dialbook {
namespace {

// A shell's terminal speaks UTF-8: CP437 text as its glyphs, and a control
// character that only a hand-edited file holds (a tab, ESC) as its glyph
// too, so it can neither split a column nor move the cursor.
void AppendShellText(std::string& out, std::string_view text) {
  for (char ch : text) {
    const auto byte = static_cast<uint8_t>(ch);
    if (byte >= 0x20 && byte < 0x7F) {
      out += ch;
    } else {
      AppendCp437Glyph(out, byte);
    }
  }
}

void Fault(Platform& platform, const std::string& line) { ScreenWriteLn(platform, "dialbook: " + line); }

// Waits for the change lock as a caller's change does (its message on
// standard error) and finishes a change that a killed door left. Ends the
// command when the lock stays held or the recovery cannot finish.
void TakeTheList(Platform& platform, const DoorConfig& config, ChangeLock& lock) {
  DoorContext sysop;
  sysop.localMode = true;  // the wait message goes to the console alone
  const int error = lock.Wait(platform, sysop);
  if (error == EWOULDBLOCK) {
    Fault(platform, "another node is still changing the list; nothing was done (try again)");
    EndProgram(kExitLockBusy);
  }
  Check(platform, error, kLockFileName);
  const Recovery recovery = RecoverChange(platform, config);
  if (!recovery.ok) {
    Fault(platform, "the list cannot be changed until this is mended: " + recovery.reason);
    EndProgram(kExitNeedsMending);
  }
}

// One line per listing in index order: the id, the owner, the board, the
// telephone and the location, tab-separated. Written as it is read, so a
// list of 50,000 never stands in memory.
void ListListings(Platform& platform, std::ostream& out) {
  IndexScanner index(&platform);
  IndexEntry entry;
  ListingRecord record;
  std::string line;
  while (index.Next(entry)) {
    const std::string files = RecordNumberText(entry);
    for (int n = 1; n <= entry.listingCount; ++n) {
      ReadListing(&platform, ListingFileName(files, n), record);
      line = ListingIdText(entry, n);
      line += '\t';
      AppendShellText(line, entry.userName);
      line += '\t';
      AppendShellText(line, record.boardName);
      line += "\t(";
      AppendShellText(line, record.areaCode);
      line += ") ";
      AppendShellText(line, record.phoneNumber);
      line += '\t';
      AppendShellText(line, record.location);
      line += '\n';
      out << line;
    }
  }
}

void Run(Platform& platform, const SysopTool& tool, const DoorOptions& options, std::ostream& out) {
  if (!options.home.empty() && chdir(options.home.c_str()) != 0) {
    Check(platform, errno, options.home);
  }
  DoorConfig config;
  LoadConfig(platform, config);
  ChangeLock lock;
  TakeTheList(platform, config, lock);
  switch (tool.kind) {
    case SysopTool::Kind::kList:
      ListListings(platform, out);
      break;
    case SysopTool::Kind::kExport:
    case SysopTool::Kind::kRemove:
    case SysopTool::Kind::kImport:
    case SysopTool::Kind::kNone:
      break;
  }
  out.flush();
  if (!out) {
    Fault(platform, "standard output could not be written");
    EndProgram(EIO);
  }
}

}  // namespace

int RunSysopTool(const SysopTool& tool, const DoorOptions& options, std::ostream& out) {
  CommandPlatform platform;
  try {
    Run(platform, tool, options, out);
  } catch (const ProgramEnded& ended) {
    return ended.exitCode;
  }
  return kExitNormal;
}

}  // namespace dialbook
