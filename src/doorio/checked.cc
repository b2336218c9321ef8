/*
 * Words error numbers for the sysop and ends the program on a checked failure. Check runs the
 * current notice, reports the error, then exits with its code. The notice sits in one slot shared
 * by the whole program, which ScopedFailureNotice fills and later restores, so scopes must end in
 * the reverse of their starting order.
 */
#include "doorio/checked.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "doorio/door_io.h"
#include "doorio/file_ops.h"
#include "doorio/program_end.h"

namespace dialbook {
namespace {

std::function<void()>& Notice() {
  static std::function<void()> notice;
  return notice;
}

}  // namespace

int ExitCodeForError(int error) { return error == EPERM ? EACCES : error; }

std::string ErrorMeaning(int error) {
  return error == kErrorBadNumber ? "Invalid numeric format"
         : error == kErrorNotAFile ? "Not a regular file"
                                   : std::strerror(error);
}

std::string FailureReport(int error, const std::string& file) {
  return "File error " + std::to_string(ExitCodeForError(error)) + " (" + ErrorMeaning(error) +
         "): " + file;
}

void Check(Platform& platform, int error, const std::string& file, std::string_view call) {
  if (error == 0) return;
  // Read before the slot is emptied below, since it decides later whether the report names the
  // call.
  const bool inChange = static_cast<bool>(Notice());
  if (Notice()) {
    // Moved to a local so that the slot can be cleared while the notice itself still runs.
    const std::function<void()> notice = std::move(Notice());
    Notice() = nullptr;  // told once, whatever fails while telling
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

// Keeps the outer scope's notice, if there is one, so nested scopes work.
ScopedFailureNotice::ScopedFailureNotice(std::function<void()> notice)
    : previous_(std::move(Notice())) {
  Notice() = std::move(notice);
}

ScopedFailureNotice::~ScopedFailureNotice() { Notice() = std::move(previous_); }

}  // namespace dialbook
