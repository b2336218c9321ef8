#include "doorio/checked.h"

#include <cerrno>
#include <cstring>

#include "doorio/door_io.h"
#include "doorio/program_end.h"

namespace dialbook {

int ExitCodeForError(int error) { return error == EPERM ? EACCES : error; }

std::string FailureReport(int error, const std::string& file) {
  const char* meaning = error == kErrorBadNumber ? "Invalid numeric format" : std::strerror(error);
  return "File error " + std::to_string(ExitCodeForError(error)) + " (" + meaning + "): " + file;
}

void Check(Platform& platform, int error, const std::string& file) {
  if (error == 0) return;
  const std::string report = FailureReport(error, file);
  ScreenWriteLn(platform, report);
  platform.ErrorReport(report);
  EndProgram(ExitCodeForError(error));
}

}  // namespace dialbook
