#include "store/changes/change_lock.h"

#include <fcntl.h>

#include <cerrno>
#include <chrono>

#include "doorio/door_io.h"
#include "doorio/file_ops.h"
#include "doorio/file_system.h"
#include "doorio/wake_ticks.h"

namespace dialbook {
namespace {

// How often a blocked wait looks at its clock and the caller's line.
constexpr std::chrono::milliseconds kLookEvery{50};

}  // namespace

ChangeLock::~ChangeLock() { Release(); }

void ChangeLock::Release() {
  if (fd_ >= 0) (void)files_.Close(fd_);  // closing the file drops its lock
  fd_ = -1;
}

int ChangeLock::Open() {
  if (fd_ >= 0) return 0;
  const std::string name = ResolveName(files_, kLockFileName);
  const int fd = files_.Open(name, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0666);
  if (fd < 0) return -fd;
  struct stat info;
  int error = files_.Fstat(fd, info);
  if (error == 0 && !S_ISREG(info.st_mode)) error = kErrorNotAFile;
  if (error != 0) {
    (void)files_.Close(fd);
    return error;
  }
  fd_ = fd;
  return 0;
}

int ChangeLock::Try() {
  if (int error = Open()) return error;
  return files_.Lock(fd_, false);
}

int ChangeLock::Wait(Platform& platform, const DoorContext& context, LockWaitTimes times) {
  int error = Try();
  if (error != EWOULDBLOCK) return error;
  Environment& environment = platform.Env();
  const auto start = environment.Now();
  bool told = false;
  const WakeTicks ticks(kLookEvery);
  for (;;) {
    if (environment.EndRequested() || platform.CallerGone()) return EWOULDBLOCK;
    const auto waited = environment.Now() - start;
    if (waited >= times.limit) return EWOULDBLOCK;
    if (!told && waited >= times.tellAfter) {
      DoorWriteLn(platform, context, "Another node is changing the list. Please wait...");
      platform.FlushOutput();
      told = true;
    }
    // Blocks until the lock is ours, or a tick or a signal to end wakes it.
    error = files_.Lock(fd_, true);
    if (error != EINTR) return error;
  }
}

}  // namespace dialbook
