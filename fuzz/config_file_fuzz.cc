// Dbk.cfg as a sysop may have edited it by hand: the input is the whole
// file, stored under one of the case variants of its name. The five values
// must be the file's first five lines, the drop file path follows from the
// first, and loading an existing file never ends the program.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "doorio/program_end.h"
#include "doorio/testing/fake_platform.h"
#include "fuzz_support.h"
#include "startup/config_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dialbook;
  fuzz::EnterWorkDirectory();
  static const char* const kNames[] = {"Dbk.cfg", "dbk.cfg", "DBK.CFG"};
  for (const char* name : kNames) std::remove(name);
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  fuzz::WriteWholeFile(kNames[size % 3], bytes);

  FakePlatform platform;
  DoorConfig config;
  try {
    LoadConfig(platform, config);
  } catch (const ProgramEnded& end) {
    fuzz::Fail("loading an existing Dbk.cfg ended the program with " +
               std::to_string(end.exitCode));
  }

  const std::vector<std::string> lines = fuzz::ReferenceLines(bytes, true);
  fuzz::ExpectEqual(config.dropFileDir, fuzz::LineAt(lines, 0), "dropFileDir (line 1)");
  fuzz::ExpectEqual(config.fullBulletinPath, fuzz::LineAt(lines, 1), "fullBulletinPath (line 2)");
  fuzz::ExpectEqual(config.shortBulletinPath, fuzz::LineAt(lines, 2),
                    "shortBulletinPath (line 3)");
  fuzz::ExpectEqual(config.hostBoardName, fuzz::LineAt(lines, 3), "hostBoardName (line 4)");
  fuzz::ExpectEqual(config.spareSetting, fuzz::LineAt(lines, 4), "spareSetting (line 5)");
  fuzz::ExpectEqual(config.dropFilePath, fuzz::LineAt(lines, 0) + "/Door.sys", "dropFilePath");
  fuzz::Expect(platform.console.empty() && platform.screen.empty() && platform.serial.empty() &&
                   platform.errorReports.empty(),
               "loading Dbk.cfg wrote something");
  return 0;
}
