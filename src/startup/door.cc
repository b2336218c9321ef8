#include "startup/door.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "bulletins/rewrite_bulletins.h"
#include "doorio/checked.h"
#include "doorio/door32_file.h"
#include "doorio/door_context.h"
#include "doorio/door_io.h"
#include "doorio/drop_file.h"
#include "doorio/file_ops.h"
#include "doorio/program_end.h"
#include "doorio/text_file.h"
#include "listings/listing_record.h"
#include "startup/change_ability.h"
#include "startup/config_file.h"
#include "startup/menu.h"
#include "startup/own_files.h"
#include "startup/setup_mode.h"
#include "store/changes/change_recovery.h"
#include "store/changes/change_session.h"

namespace dialbook {
namespace {

constexpr int16_t kStartPort = 2;

// The caller's socket or terminal that door32.sys names: the line from now
// on. A handle that is not open leaves the caller on the standard streams.
void TakeCallerHandle(Platform& platform, const std::string& dropFile, int handle) {
  std::string what;
  const LineHandle taken = platform.TakeLineHandle(handle, what);
  if (taken == LineHandle::kNotALine || taken == LineHandle::kNotACaller) {
    BadDropFile(platform,
                Door32FaultReport(dropFile, {2, "descriptor " + std::to_string(handle) + " is " +
                                                    what +
                                                    (taken == LineHandle::kNotALine
                                                         ? ", not a socket or a terminal"
                                                         : kOnlyACallersLine)}));
  }
}

// A --monitor that is one of the door's own files would have the caller's
// screens appended to it, without the lock: refused before anything is
// written anywhere.
void RefuseMonitorOnOwnFile(Platform& platform, const std::string& monitor,
                            const DoorConfig& config) {
  if (monitor.empty()) return;
  const std::string own = OwnFileAt(platform.Env().Files(), monitor, config);
  if (own.empty()) return;
  const std::string report =
      "dialbook: --monitor " + monitor + " is the door's own " + own + "; give it a file of its own";
  ScreenWriteLn(platform, report);
  platform.ErrorReport(report);
  EndProgram(kExitUsage);
}

void Visit(Platform& platform, const DoorOptions& options) {
  DoorContext context;
  context.commPort = kStartPort;
  context.localMode = false;
  RequireFossil(platform, kStartPort);
  FossilSetLine(platform, kStartPort, 9600, 8, 'N', 1);
  ScreenTextColour(platform, 14);
  const std::string dropFile = DropFileOption(options);
  if (!options.home.empty() && chdir(options.home.c_str()) != 0) {
    const int error = errno;
    StopAtStart(platform, error, options.home,
                error == ENOENT || error == ENOTDIR ? "is --home right?" : "");
  }

  DoorConfig config;
  if (options.line.setup) {
    RunSetup(platform, config);
  } else {
    LoadConfig(platform, config);
  }
  // An older spelling of the drop file beside this visit's is a leftover
  // of an earlier one, never read.
  FileSystem& files = platform.Env().Files();
  const DropFileChoice choice = ChooseDropFile(
      files, dropFile.empty() ? config.dropFilePath : dropFile, dropFile.empty());
  if (!choice.asNew.empty()) BadDropFile(platform, AsNewReport(choice));
  config.dropFilePath = choice.path;
  RefuseMonitorOnOwnFile(platform, options.line.monitorPath, config);

  context.ansiGraphics = true;
  if (int error = TextReader(Unchecked(files)).Open(config.dropFilePath, LineEnds::kCrOrLf);
      error == ENOENT) {
    StopAtStart(platform, error, config.dropFilePath,
                "the board writes it for each caller: are line 1 of Dbk.cfg and --dropfile right?");
  }
  if (IsDoor32Name(config.dropFilePath)) {
    ReadDoor32File(platform, config.dropFilePath, options.alias, context);
  } else {
    ReadDropFile(platform, config.dropFilePath, context);
  }
  if (options.remote && context.localMode) {
    context.localMode = false;
    context.commPort = kStartPort;
  }
  if (!context.localMode && context.callerHandle >= 0 && !options.lineGiven) {
    TakeCallerHandle(platform, config.dropFilePath, context.callerHandle);
  }
  platform.StartVisit(context.localMode, context.minutesLeft);
  ReportOutputProblems(platform, config);  // Dialbook.ini's, and refused bulletin paths

  // A door killed mid-change on any node left its journal: finish the
  // change before this caller sees the directory.
  RecoverAtStart(platform, config);
  // Found once: a board whose installation belongs to another user hears so
  // now, and its callers before any form.
  const std::string changeProblem = ChangeAbilityProblem(files, config);
  if (!changeProblem.empty()) {
    ScreenWriteLn(platform, kUntilMended + changeProblem);
    platform.ErrorReport(kUntilMended + changeProblem);
  }

  ShowWelcome(platform, context);
  ListingRecord working;
  RunMainMenu(platform, context, config, working, changeProblem);
}

}  // namespace

std::string DropFileOption(const DoorOptions& options) {
  // A relative --dropfile names a file where the host started the door,
  // like every other path on its command line.
  return options.home.empty() ? options.dropFile : FromWorkingDirectory(options.dropFile);
}

int RunDoor(Platform& platform, const DoorOptions& options) {
  try {
    Visit(platform, options);
  } catch (const ProgramEnded& ended) {
    return ended.exitCode;
  }
  return kExitNormal;
}

}  // namespace dialbook
