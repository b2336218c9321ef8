// Makes chosen file calls fail in tests: a layer over an environment's file
// calls, put in its use while it is in scope. For example "renaming to Users.Idx fails
// with error 5" or "the third write of Temp.Idx fails with ENOSPC".
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "doorio/environment.h"
#include "doorio/file_ops.h"
#include "doorio/file_system.h"
#include "doorio/testing/fake_platform.h"

namespace dialbook {

// A test's layer put in use while in scope: in `environment`'s file calls
// when one is given, otherwise in those of every fake environment made
// meanwhile (ScopedFakeFiles). It is a FileSystem itself, to be handed where
// the file calls are given.
class LayerInUse {
 public:
  LayerInUse(Environment* environment, FileSystem& layer) {
    if (environment != nullptr) environment_.emplace(*environment, layer);
    else fakes_.emplace(layer);
  }

 private:
  std::optional<ScopedFiles> environment_;
  std::optional<ScopedFakeFiles> fakes_;
};

enum class FileCall {
  kOpen, kCreate, kRead, kWrite, kSync, kClose, kRename, kErase, kSyncDir, kSyncFileSystem
};

// A file call as the tests name it: its kind and the file's name. A new file
// written beside its target ("Full.txt.new-a1B2c3") goes by the target's
// name; a rename by the name it replaces.
struct NamedCall {
  FileCall call;
  std::string name;
};

// Which of the seam's calls a test layer sees, named as above. Tracks the
// files open on each descriptor. Calls that only look (stat, directory
// reads, the lock) are not named.
class NamingLayer : public FileSystemLayer {
 public:
  explicit NamingLayer(FileSystem& below) : FileSystemLayer(below) {}

  int Open(const std::string& path, int flags, unsigned mode) override;
  long Read(int fd, char* buffer, unsigned long size) override;
  long Write(int fd, const char* bytes, unsigned long size) override;
  long ReadAt(int fd, char* buffer, unsigned long size, long offset) override;
  // A copy between files is a write of the file copied to.
  long CopyRange(int from, long offset, int to, unsigned long size) override;
  int Sync(int fd) override;
  int SyncDirectory(const std::string& dir) override;
  int SyncFileSystem(const std::string& dir) override;
  int Close(int fd) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Unlink(const std::string& path) override;

 protected:
  // 0 lets the call run; an errno fails it before it is made.
  virtual int Before(const NamedCall& call) = 0;

 private:
  std::map<int, std::string> open_;
};

// The base name of `path` without a replacement's mark and suffix.
std::string CallName(const std::string& path);

class ScopedFault : public NamingLayer {
 public:
  ScopedFault();
  explicit ScopedFault(Environment& environment);
  ~ScopedFault() override = default;
  ScopedFault(const ScopedFault&) = delete;
  ScopedFault& operator=(const ScopedFault&) = delete;

  // Calls of kind `call` on a file whose name matches `name` (ASCII case
  // ignored) fail with `error`, starting with the `nth` such call (1-based).
  ScopedFault& Fail(FileCall call, const std::string& name, int error, int nth = 1);

  int callsSeen(FileCall call, const std::string& name) const;

 protected:
  int Before(const NamedCall& call) override;

 private:
  struct Rule {
    FileCall call;
    std::string name;
    int error;
    int nth;
  };
  std::vector<Rule> rules_;
  std::vector<NamedCall> seen_;
  LayerInUse inUse_;
};

// Fails the `nth` changing call (create, write, flush, rename, erase) of
// the door with `error`, and every later one as a dead disk would; records
// the calls it saw.
class FailNthCall : public NamingLayer {
 public:
  FailNthCall(int nth, int error);
  FailNthCall(Environment& environment, int nth, int error);
  int calls() const { return calls_; }
  std::vector<NamedCall> seen;

 protected:
  int Before(const NamedCall& call) override;

 private:
  int nth_;
  int error_;
  int calls_ = 0;
  LayerInUse inUse_;
};

// Fails the `nth` changing call alone with `error`; the calls after it run:
// a failure that a careless caller could pass over without a word.
class FailOneCall : public NamingLayer {
 public:
  FailOneCall(int nth, int error);
  FailOneCall(Environment& environment, int nth, int error);
  int calls() const { return calls_; }
  NamedCall failed{FileCall::kOpen, ""};  // the call that failed, once it has

 protected:
  int Before(const NamedCall& call) override;

 private:
  int nth_;
  int error_;
  int calls_ = 0;
  LayerInUse inUse_;
};

// Ends the process with SIGKILL at its `nth` changing call, before the call
// is made: for a forked child, so that nothing at all runs after the kill.
class KillAtCall : public NamingLayer {
 public:
  explicit KillAtCall(int nth);
  KillAtCall(Environment& environment, int nth);

 protected:
  int Before(const NamedCall& call) override;

 private:
  int nth_;
  int calls_ = 0;
  LayerInUse inUse_;
};

// Runs `body` in a forked child under KillAtCall(nth). How the child ended:
// -1 when it was killed there, otherwise its exit code, the one `body`
// returned (1 when it threw).
int RunKilledAtCall(int nth, const std::function<int()>& body);

}  // namespace dialbook
