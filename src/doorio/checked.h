// Checked file operations: a failure ends the program at once with the error
// number as exit code and a one-line report for the sysop.
#pragma once

#include <functional>
#include <string>

#include "doorio/platform.h"

namespace dialbook {

// The DOS runtime's "invalid numeric format": a line that is not a number
// where the door reads one. Not an errno of any call the door makes.
inline constexpr int kErrorBadNumber = 106;

// The exit code for an error number: EPERM would read as "no driver" (1), so
// it becomes EACCES, its nearest meaning.
int ExitCodeForError(int error);

// The one-line report, e.g. "File error 2 (No such file or directory): Dbk.cfg".
// The error's meaning as the door's reports give it.
std::string ErrorMeaning(int error);
std::string FailureReport(int error, const std::string& file);

// Reports the failure on the local screen (and standard error when the screen
// is elsewhere) and ends the program. Does nothing when `error` is 0. In a
// change of the list, standard error also names the `call` that failed.
void Check(Platform& platform, int error, const std::string& file, std::string_view call = "");

// What a failed read or write of a file does, named at every reader and
// writer, with the file calls it makes: Checked(platform) reports a failure
// on the platform and ends the program, over the platform's environment's
// file calls; Unchecked(files) leaves it to the caller, who sees it in
// error() or a result.
class FailurePolicy {
 public:
  // Checked: as Check on the platform (nothing when `error` is 0).
  // Unchecked: nothing; the caller has the error.
  void Check(int error, const std::string& file, std::string_view call = "") const {
    if (platform_ != nullptr) dialbook::Check(*platform_, error, file, call);
  }
  FileSystem& files() const { return platform_ != nullptr ? platform_->Env().Files() : *files_; }

 private:
  friend FailurePolicy Checked(Platform& platform);
  friend FailurePolicy Unchecked(FileSystem& files);
  FailurePolicy(Platform* platform, FileSystem* files) : platform_(platform), files_(files) {}
  Platform* platform_;
  FileSystem* files_;
};

inline FailurePolicy Checked(Platform& platform) { return FailurePolicy(&platform, nullptr); }
inline FailurePolicy Unchecked(FileSystem& files) { return FailurePolicy(nullptr, &files); }

// While in scope, a checked failure on a platform of `environment` first runs
// `notice`: a change under way tells its caller, in a line of the door's own,
// before the program ends.
class ScopedFailureNotice {
 public:
  ScopedFailureNotice(Environment& environment, std::function<void()> notice);
  ~ScopedFailureNotice();
  ScopedFailureNotice(const ScopedFailureNotice&) = delete;
  ScopedFailureNotice& operator=(const ScopedFailureNotice&) = delete;

 private:
  Environment& environment_;
  std::function<void()> previous_;
};

}  // namespace dialbook
