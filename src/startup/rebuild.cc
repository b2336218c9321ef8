#include "startup/rebuild.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "bulletins/exports_config.h"
#include "bulletins/rewrite_bulletins.h"
#include "doorio/checked.h"
#include "doorio/door_io.h"
#include "doorio/program_end.h"
#include "listings/listing_record.h"
#include "startup/command_platform.h"
#include "startup/config_file.h"
#include "startup/sysop_tools.h"
#include "store/changes/change_journal.h"
#include "store/changes/change_lock.h"
#include "store/changes/change_recovery.h"
#include "store/changes/id_change.h"

namespace dialbook {

int RebuildOutputs(const DoorOptions& options, TextOut& out) {
  PosixEnvironment environment;
  return RebuildOutputs(environment, options, out);
}

int RebuildOutputs(Environment& environment, const DoorOptions& options, TextOut& out) {
  CommandPlatform platform(false, environment);
  FileSystem& files = environment.Files();
  try {
    if (!options.home.empty() && chdir(options.home.c_str()) != 0) {
      Check(platform, errno, options.home);
    }
    DoorConfig config;
    LoadConfig(platform, config);
    for (const std::string& line : LoadExports(files, config).problems) {
      ScreenWriteLn(platform, line);
    }
    DoorContext sysop;  // the sysop at the shell: told on standard error
    sysop.localMode = true;
    ChangeLock lock(platform.Env().Files());
    if (const int error = lock.Wait(platform, sysop); error == EWOULDBLOCK) {
      ScreenWriteLn(platform, "Another node kept the list locked; nothing was rewritten.");
      return kExitLockBusy;
    } else if (error != 0) {
      Check(platform, error, kLockFileName);
    }
    // A killed change is finished first (which rewrites everything too).
    if (const Recovery recovery = RecoverChange(platform, config); !recovery.ok) {
      ScreenWriteLn(platform, "The list cannot be rebuilt until this is mended: " + recovery.reason);
      return 1;
    }
    // Listings written before ids existed get theirs now.
    if (const IdsInUse ids = GiveIdsToOldListings(platform); ids.failure.error != 0) {
      Check(platform, ids.failure.error, ids.failure.file, ids.failure.call);
    }
    // A journal of its own: a --rebuild killed or cut off by a power cut
    // leaves it, so the next start or change removes the half-written files
    // and writes everything again.
    ChangeJournal journal(files);
    if (int error = journal.Begin("REBUILD")) Check(platform, error, kJournalFileName);
    if (const std::string why = UncreatableBulletin(files, config); !why.empty()) {
      ScreenWriteLn(platform, "The list cannot be rebuilt until this is mended: " + why);
      Check(platform, journal.End(), kJournalFileName);
      return 1;
    }
    ListingRecord scratch;
    int result = 0;
    try {
      for (const OutputWritten& output :
           RewriteBulletins(platform, config, scratch, Rewrite::kFromTheFiles)) {
        if (!output.failure.empty()) {
          result = 1;
          continue;
        }
        out << "wrote " << output.path << " (" << output.what << ")\n";
      }
    } catch (const ProgramEnded&) {
      // A bulletin that failed took its half-written file with it: nothing
      // is left for a recovery to mend.
      (void)journal.End();  // one left only makes the next door rebuild again
      throw;
    }
    Check(platform, journal.End(), kJournalFileName);
    return result;
  } catch (const ProgramEnded& ended) {
    return ended.exitCode;
  }
}

}  // namespace dialbook
