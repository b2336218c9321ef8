/*
 * Gives each file call a kind and a name, asks the derived class's Before() about it, and either
 * returns that error or passes the call to the layer below. Opens, reads, writes and copies report
 * errors negated; the other calls report them as positive errno values. The concrete layers differ
 * in Before(): rules by name, a count of changing calls, or a kill. Each joins the file calls
 * through its last member, so it is withdrawn before its rules and counters are destroyed.
 */
#include "doorio/testing/fault_injection.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include "doorio/file_ops.h"

namespace dialbook {
namespace {

bool SameName(const std::string& a, const std::string& b) {
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Creates, writes, renames, erases and all three kinds of sync count. Opens without O_CREAT, reads
// and closes do not, so they never shift the number a test picks.
bool Changes(FileCall call) {
  return call != FileCall::kOpen && call != FileCall::kRead && call != FileCall::kClose;
}

}  // namespace

std::string CallName(const std::string& path) {
  const auto slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t mark = name.rfind(kReplacementMark);
  // Exactly six characters must follow the mark. With five or seven the name is kept whole, as an
  // ordinary file's.
  if (mark != std::string::npos && mark + kReplacementMark.size() + 6 == name.size()) {
    name.resize(mark);
  }
  return name;
}

int NamingLayer::Open(const std::string& path, int flags, unsigned mode) {
  // The flag decides, not the disk: opening an existing file with O_CREAT is still a kCreate.
  const FileCall call = (flags & O_CREAT) != 0 ? FileCall::kCreate : FileCall::kOpen;
  if (int error = Before({call, CallName(path)})) return -error;
  const int fd = below_.Open(path, flags, mode);
  // Later calls bring only the descriptor, so the name is kept here. A descriptor opened elsewhere
  // is looked up as an empty name.
  if (fd >= 0) open_[fd] = CallName(path);
  return fd;
}

long NamingLayer::Read(int fd, char* buffer, unsigned long size) {
  if (int error = Before({FileCall::kRead, open_[fd]})) return -error;
  return below_.Read(fd, buffer, size);
}

long NamingLayer::Write(int fd, const char* bytes, unsigned long size) {
  if (int error = Before({FileCall::kWrite, open_[fd]})) return -error;
  return below_.Write(fd, bytes, size);
}

long NamingLayer::ReadAt(int fd, char* buffer, unsigned long size, long offset) {
  if (int error = Before({FileCall::kRead, open_[fd]})) return -error;
  return below_.ReadAt(fd, buffer, size, offset);
}

long NamingLayer::CopyRange(int from, long offset, int to, unsigned long size) {
  if (int error = Before({FileCall::kWrite, open_[to]})) return -error;
  return below_.CopyRange(from, offset, to, size);
}

int NamingLayer::Sync(int fd) {
  if (int error = Before({FileCall::kSync, open_[fd]})) return error;
  return below_.Sync(fd);
}

int NamingLayer::SyncDirectory(const std::string& dir) {
  if (int error = Before({FileCall::kSyncDir, dir})) return error;
  return below_.SyncDirectory(dir);
}

int NamingLayer::SyncFileSystem(const std::string& dir) {
  if (int error = Before({FileCall::kSyncFileSystem, dir})) return error;
  return below_.SyncFileSystem(dir);
}

int NamingLayer::Close(int fd) {
  // Copied before the entry goes: the number may be given to another file by the next open.
  const std::string name = open_[fd];
  open_.erase(fd);
  // The descriptor goes whatever is reported, as close(2) does.
  const int error = Before({FileCall::kClose, name});
  const int closed = below_.Close(fd);
  // An injected error hides the real result of the close.
  return error != 0 ? error : closed;
}

int NamingLayer::Rename(const std::string& from, const std::string& to) {
  // Named by the file moved; a replacement goes by its target's name.
  if (int error = Before({FileCall::kRename, CallName(from)})) return error;
  return below_.Rename(from, to);
}

int NamingLayer::Unlink(const std::string& path) {
  if (int error = Before({FileCall::kErase, CallName(path)})) return error;
  return below_.Unlink(path);
}

// The base is built before inUse_, so Current() still gives the outer layer. Were this layer
// installed first, it would be its own layer below and each call would recurse without end.
ScopedFault::ScopedFault() : NamingLayer(ScopedFakeFiles::Current()), inUse_(nullptr, *this) {}

ScopedFault::ScopedFault(Environment& environment)
    : NamingLayer(environment.Files()), inUse_(&environment, *this) {}

ScopedFault& ScopedFault::Fail(FileCall call, const std::string& name, int error, int nth) {
  rules_.push_back({call, name, error, nth});
  return *this;
}

int ScopedFault::Before(const NamedCall& call) {
  // Recorded before counting, so the present call is included: with nth 3, two matching calls run
  // and the third and later ones fail. The first rule added that matches and has reached its count
  // decides.
  seen_.push_back(call);
  for (const Rule& rule : rules_) {
    if (rule.call == call.call && SameName(rule.name, call.name) &&
        callsSeen(call.call, call.name) >= rule.nth) {
      return rule.error;
    }
  }
  return 0;
}

int ScopedFault::callsSeen(FileCall call, const std::string& name) const {
  int count = 0;
  for (const NamedCall& seen : seen_) count += seen.call == call && SameName(seen.name, name);
  return count;
}

FailNthCall::FailNthCall(int nth, int error)
    : NamingLayer(ScopedFakeFiles::Current()), nth_(nth), error_(error), inUse_(nullptr, *this) {}

FailNthCall::FailNthCall(Environment& environment, int nth, int error)
    : NamingLayer(environment.Files()), nth_(nth), error_(error), inUse_(&environment, *this) {}

int FailNthCall::Before(const NamedCall& call) {
  if (!Changes(call.call)) return 0;
  seen.push_back(call);
  // With nth 3 the count goes 1, 2, 3, 4 and the calls get 0, 0, error, error. Failed calls are in
  // `seen` too.
  return ++calls_ >= nth_ ? error_ : 0;
}

FailOneCall::FailOneCall(int nth, int error)
    : NamingLayer(ScopedFakeFiles::Current()), nth_(nth), error_(error), inUse_(nullptr, *this) {}

FailOneCall::FailOneCall(Environment& environment, int nth, int error)
    : NamingLayer(environment.Files()), nth_(nth), error_(error), inUse_(&environment, *this) {}

int FailOneCall::Before(const NamedCall& call) {
  // The test for a changing call comes first, so other calls leave the count alone. If the count
  // never reaches nth, nothing fails and `failed` keeps its initial value.
  if (!Changes(call.call) || ++calls_ != nth_) return 0;
  failed = call;
  return error_;
}

KillAtCall::KillAtCall(int nth) : NamingLayer(ScopedFakeFiles::Current()), nth_(nth), inUse_(nullptr, *this) {}

KillAtCall::KillAtCall(Environment& environment, int nth)
    : NamingLayer(environment.Files()), nth_(nth), inUse_(&environment, *this) {}

int KillAtCall::Before(const NamedCall& call) {
  // SIGKILL cannot be caught, so no destructor or handler gets to tidy the files first.
  if (Changes(call.call) && ++calls_ == nth_) raise(SIGKILL);
  return 0;
}

// The child works on a copy of memory: what `body` does to variables, or a failed expectation in
// it, does not reach the parent. Files and the exit code do, the latter cut to its low 8 bits, so
// 256 reads as 0.
int RunKilledAtCall(int nth, const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    int code = 1;
    {
      KillAtCall kill(nth);
      try {
        code = body();
      } catch (...) {
      }
    }
    // _exit, not exit: the child must not run the parent's exit handlers or flush its copied stdio
    // buffers.
    _exit(code);
  }
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "ended by another signal";
  // Death by another signal also gives -1, but the expectation above has then failed the test.
  return -1;
}

}  // namespace dialbook
