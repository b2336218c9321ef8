// What the door asks of the machine beside its caller's line and screens: its
// file calls, the clock its waits read, whether the visit has been asked to
// end, and the notice a change leaves for a failure that ends the program.
// One is made where the platform is (main(), a sysop's command, each test)
// and reached through Platform::Env(), never through process-wide state.
#pragma once

#include <chrono>
#include <functional>

#include "doorio/file_system.h"

namespace dialbook {

class Environment {
 public:
  virtual ~Environment() = default;

  // A clock that never steps back: what a wait measures its limits on.
  virtual std::chrono::steady_clock::time_point Now() = 0;
  // Whether a signal has asked the visit to end (a host's hang-up, SIGTERM):
  // asked by the waits that no read or send of the line would end.
  virtual bool EndRequested() = 0;

  // While a change runs, what a checked failure does first: the change tells
  // its caller, in a line of the door's own (ScopedFailureNotice).
  std::function<void()> failureNotice;

  // The file calls of this run: the real ones, or the layers a test has put
  // over them (ScopedFiles).
  FileSystem& Files() { return files_ != nullptr ? *files_ : PosixFiles(); }

 protected:
  // A test's environment that starts with a layer in use.
  void StartWith(FileSystem* files) { files_ = files; }

 private:
  friend class ScopedFiles;
  FileSystem* files_ = nullptr;
};

// Puts `files` in `environment`'s use until it goes out of scope: a test's
// layer over the real calls.
class ScopedFiles {
 public:
  ScopedFiles(Environment& environment, FileSystem& files)
      : environment_(environment), previous_(environment.files_) {
    environment.files_ = &files;
  }
  ~ScopedFiles() { environment_.files_ = previous_; }
  ScopedFiles(const ScopedFiles&) = delete;
  ScopedFiles& operator=(const ScopedFiles&) = delete;

 private:
  Environment& environment_;
  FileSystem* previous_;
};

}  // namespace dialbook
