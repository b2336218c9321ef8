// The door's entry point: parse the command line, build the real platform,
// run the visit (or check the installation).
#include <signal.h>

#include <iostream>
#include <string>
#include <vector>

#include "doorio/platform_posix.h"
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
  for (int signal : {SIGHUP, SIGTERM, SIGINT}) sigaddset(&held, signal);
  sigprocmask(SIG_BLOCK, &held, nullptr);
  return held;
}

void ReleaseEndSignals(const sigset_t& held) { sigprocmask(SIG_UNBLOCK, &held, nullptr); }

}  // namespace

int main(int argc, char** argv) {
  const sigset_t held = HoldEndSignals();
  const std::vector<std::string> args(argv + 1, argv + argc);
  const dialbook::CommandLine commandLine = dialbook::ParseCommandLine(args);
  const bool tool = commandLine.tool.kind != dialbook::SysopTool::Kind::kNone;
  if (!commandLine.runDoor || commandLine.door.check || commandLine.door.rebuild || tool) {
    ReleaseEndSignals(held);
    if (!commandLine.runDoor) return dialbook::FinishCommandLine(commandLine);
    if (commandLine.door.rebuild) return dialbook::RebuildOutputs(commandLine.door, std::cout);
    if (tool) return dialbook::RunSysopTool(commandLine.tool, commandLine.door, std::cout);
    return dialbook::CheckInstallation(commandLine.door, std::cout);
  }
  dialbook::RealPlatform platform(commandLine.line);
  ReleaseEndSignals(held);
  return dialbook::RunDoor(platform, commandLine.door);
}
