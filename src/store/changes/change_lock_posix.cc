#include "store/changes/change_lock.h"

#include <fcntl.h>
#include <time.h>

#include <cerrno>

#include "doorio/door_io.h"
#include "doorio/end_request.h"
#include "doorio/file_ops.h"
#include "doorio/file_system.h"

namespace dialbook {
namespace {

double Now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

ChangeLock::~ChangeLock() { Release(); }

void ChangeLock::Release() {
  if (fd_ >= 0) (void)Files().Close(fd_);  // closing the file drops its lock
  fd_ = -1;
}

int ChangeLock::Open() {
  if (fd_ >= 0) return 0;
  const std::string name = ResolveName(kLockFileName);
  const int fd = Files().Open(name, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0666);
  if (fd < 0) return -fd;
  struct stat info;
  int error = Files().Fstat(fd, info);
  if (error == 0 && !S_ISREG(info.st_mode)) error = kErrorNotAFile;
  if (error != 0) {
    (void)Files().Close(fd);
    return error;
  }
  fd_ = fd;
  return 0;
}

int ChangeLock::Try() {
  if (int error = Open()) return error;
  return Files().Lock(fd_, false);
}

int ChangeLock::Wait(Platform& platform, const DoorContext& context, int limit) {
  const double start = Now();
  bool told = false;
  for (;;) {
    const int error = Try();
    if (error != EWOULDBLOCK) return error;
    if (EndRequested() || platform.CallerGone()) return EWOULDBLOCK;
    const double waited = Now() - start;
    if (waited >= limit) return EWOULDBLOCK;
    if (!told && waited >= 1.0) {
      DoorWriteLn(platform, context, "Another node is changing the list. Please wait...");
      platform.FlushOutput();
      told = true;
    }
    // A signal to end wakes this wait at once.
    SleepUnlessEndRequested(50);
  }
}

}  // namespace dialbook
