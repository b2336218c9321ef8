// The door's entry point: parse the command line, build the real platform,
// run the visit (or check the installation).
#include <iostream>
#include <string>
#include <vector>

#include "doorio/platform_posix.h"
#include "startup/command_line.h"
#include "startup/door.h"
#include "startup/installation_check.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const dialbook::CommandLine commandLine = dialbook::ParseCommandLine(args);
  if (!commandLine.runDoor) return dialbook::FinishCommandLine(commandLine);
  if (commandLine.door.check) return dialbook::CheckInstallation(commandLine.door, std::cout);
  dialbook::RealPlatform platform(commandLine.line);
  return dialbook::RunDoor(platform, commandLine.door);
}
