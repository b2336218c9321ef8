#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "doorio/checked.h"
#include "doorio/file_ops.h"
#include "store/change_lock.h"

namespace dialbook {

ChangeLock::ChangeLock(Platform& platform) {
  const std::string name = ResolveName(kLockFileName);
  fd_ = open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) Check(platform, errno, name);
  while (flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;  // a hang-up takes effect once the change is done
    const int error = errno;
    close(fd_);
    fd_ = -1;
    Check(platform, error, name);
  }
}

ChangeLock::~ChangeLock() {
  if (fd_ >= 0) close(fd_);  // closing releases the lock
}

}  // namespace dialbook
