/*
 * Turns a file error number into a one-line report and the end of the program. Check and
 * ScopedFailureNotice share one slot, the environment's failureNotice: the scope fills it, and a
 * failing Check empties and runs it before reporting.
 */
#include "doorio/checked.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "doorio/door_io.h"
#include "doorio/file_ops.h"
#include "doorio/program_end.h"

namespace dialbook {

int ExitCodeForError(int error) { return error == EPERM ? EACCES : error; }

std::string ErrorMeaning(int error) {
  // Tested before strerror, since 106 is a real errno on some systems (EISCONN on Linux) and would
  // get an unrelated text.
  return error == kErrorBadNumber ? "Invalid numeric format"
         : error == kErrorNotAFile ? "Not a regular file"
                                   : std::strerror(error);
}

std::string FailureReport(int error, const std::string& file) {
  // The number is mapped but the meaning is not: EPERM shows 13 with the text for EPERM.
  return "File error " + std::to_string(ExitCodeForError(error)) + " (" + ErrorMeaning(error) +
         "): " + file;
}

void Check(Platform& platform, int error, const std::string& file, std::string_view call) {
  if (error == 0) return;
  std::function<void()>& pending = platform.Env().failureNotice;
  // Read before the slot is emptied; the log line below still needs it.
  const bool inChange = static_cast<bool>(pending);
  if (pending) {
    const std::function<void()> notice = std::move(pending);
    pending = nullptr;  // told once, whatever fails while telling
    notice();
  }
  const std::string report = FailureReport(error, file);
  ScreenWriteLn(platform, report);
  // The host's log gets the call too: a sysop mends a failed rename
  // otherwise than a failed write.
  platform.ErrorReport(inChange && !call.empty() ? report + " (" + std::string(call) + ")" : report);
  EndProgram(ExitCodeForError(error));
}

}  // namespace dialbook

namespace dialbook {

ScopedFailureNotice::ScopedFailureNotice(Environment& environment, std::function<void()> notice)
    : environment_(environment), previous_(std::move(environment.failureNotice)) {
  environment_.failureNotice = std::move(notice);
}

// Puts back the outer notice even if Check has emptied the slot, so scopes must end in reverse
// order.
ScopedFailureNotice::~ScopedFailureNotice() { environment_.failureNotice = std::move(previous_); }

}  // namespace dialbook
