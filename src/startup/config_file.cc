/*
 * Loads Dbk.cfg into a DoorConfig and ends a start that lacks a file it needs. LoadConfig reads
 * unchecked, so the errno comes back and StopAtStart can add a remedy to the host's log before
 * EndProgram leaves with the matching exit code.
 */
#include "startup/config_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "doorio/door_io.h"
#include "doorio/program_end.h"
#include "doorio/text_file.h"
#include "listings/door_file_names.h"

namespace dialbook {

std::string DropFilePath(const DoorConfig& config) { return config.dropFileDir + "/Door.sys"; }

int ReadConfig(FailurePolicy failures, DoorConfig& config) {
  // Sysops edit Dbk.cfg by hand, so a lone LF ends a line too.
  TextReader file(failures);
  if (int error = file.Open(kConfigFileName, LineEnds::kCrOrLf)) return error;
  // The order of these reads is the file format. A missing line leaves its field empty without an
  // error, so an empty file gives the path "/Door.sys".
  config.dropFileDir = file.ReadLine();
  config.fullBulletinPath = file.ReadLine();
  config.shortBulletinPath = file.ReadLine();
  config.hostBoardName = file.ReadLine();
  config.spareSetting = file.ReadLine();
  config.dropFilePath = DropFilePath(config);
  return file.error();
}

void LoadConfig(Platform& platform, DoorConfig& config) {
  if (int error = ReadConfig(Unchecked(platform.Env().Files()), config)) {
    StopAtStart(platform, error, kConfigFileName,
                error == ENOENT ? "run dialbook /C there to write it, or is --home right?" : "");
  }
}

void StopAtStart(Platform& platform, int error, const std::string& file, std::string_view remedy) {
  std::string full = file;
  if (!file.empty() && file[0] != '/') {
    // With a null buffer getcwd allocates the string, hence the free; if it fails, the log keeps
    // the relative name.
    if (char* here = getcwd(nullptr, 0)) {
      full = std::string(here) + "/" + file;
      std::free(here);
    }
  }
  ScreenWriteLn(platform, FailureReport(error, file));
  std::string log = FailureReport(error, full);
  if (!remedy.empty()) log += std::string("; ") + std::string(remedy);
  platform.ErrorReport(log);
  EndProgram(ExitCodeForError(error));
}

}  // namespace dialbook
