// The door's entry point: parse the command line, build the real platform,
// run the visit (or check the installation).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "doorio/file_ops.h"
#include "doorio/posix/end_signals_posix.h"
#include "doorio/posix/environment_posix.h"
#include "doorio/posix/platform_posix.h"
#include "doorio/program_end.h"
#include "doorio/text_out.h"
#include "startup/command_line.h"
#include "startup/door.h"
#include "startup/installation_check.h"
#include "startup/rebuild.h"

namespace {

// The signals a host ends a door with wait, from the first instruction, until
// the platform has its handlers in place: one that comes at start-up then
// ends the visit with its documented code instead of killing the door.
sigset_t HoldEndSignals() {
  sigset_t held;
  sigemptyset(&held);
  dialbook::AddEndSignals(held);
  sigprocmask(SIG_BLOCK, &held, nullptr);
  return held;
}

void ReleaseEndSignals(const sigset_t& held) { sigprocmask(SIG_UNBLOCK, &held, nullptr); }

// main() comes after the C library's start-up and every static constructor,
// time in which a host's early SIGTERM would still find the default action:
// the hold starts in the first code of the program's own that runs.
void HoldEndSignalsAtExec(int, char**, char**) { (void)HoldEndSignals(); }
[[gnu::section(".preinit_array"), gnu::used]] void (*const kHoldAtExec)(int, char**, char**) =
    HoldEndSignalsAtExec;

// A host may start the door with standard input, output or error closed (a
// daemon starting a socket door). The first descriptors the door opens
// itself would then take their numbers, and the sysop's view would be
// written into its own wake-up pipe; /dev/null keeps the places taken.
void FillStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    // No /dev/null (a bare chroot): a descriptor that reads and writes nothing.
    if (opened < 0) opened = open("/", O_PATH | O_DIRECTORY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const sigset_t held = HoldEndSignals();
  FillStandardStreams();
  const std::vector<std::string> args(argv + 1, argv + argc);
  dialbook::Options options = dialbook::ParseCommandLine(args);
  // A relative --monitor names a file where the host started the door, like
  // every path on its command line; the visit opens it after going --home.
  options.door.line.monitorPath = dialbook::FromWorkingDirectory(options.door.line.monitorPath);
  const bool tool = options.tool.kind != dialbook::SysopTool::Kind::kNone;
  if (!options.runDoor || options.door.check || options.door.rebuild || tool) {
    // A write past the file-size limit is a failed file call with its one
    // line and exit code 27, as in a visit, never a death without a word.
    signal(SIGXFSZ, SIG_IGN);
    ReleaseEndSignals(held);
    if (!options.runDoor) return dialbook::FinishCommandLine(options);
    dialbook::PosixEnvironment environment;
    dialbook::TextOut out(environment.Files(), 1);
    if (options.door.rebuild) return dialbook::RebuildOutputs(environment, options.door, out);
    if (tool) return dialbook::RunSysopTool(environment, options.tool, options.door, out);
    if (!options.door.checkAs.empty()) {
      return dialbook::CheckInstallationAs(environment, options.door, out);
    }
    return dialbook::CheckInstallation(environment, options.door, out);
  }
  // A visit never runs without its hang-up handling.
  if (const int error = dialbook::InstallEndSignals(); error != 0) {
    const std::string line = std::string("dialbook: cannot start: no descriptor left for the "
                                         "door's signal pipe (") + std::strerror(error) + ")\n";
    (void)!write(2, line.data(), line.size());  // nowhere left to report a failure here
    return dialbook::kExitNoResources;
  }
  dialbook::PosixEnvironment environment;
  dialbook::RealPlatform platform(options.door.line, environment);
  ReleaseEndSignals(held);
  return dialbook::RunDoor(platform, options.door);
}
