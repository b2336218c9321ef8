// Several nodes run the door in one installation at once. Every change to
// the index, the listing files and the bulletins happens under one advisory
// lock on Dialbook.lck, held only while files change, never while waiting
// for a caller's key.
#pragma once

#include "doorio/platform.h"

namespace dialbook {

inline constexpr const char* kLockFileName = "Dialbook.lck";

class ChangeLock {
 public:
  // Waits for the other nodes' changes to finish. A lock file that cannot be
  // opened is a checked failure: no change is made without the lock.
  explicit ChangeLock(Platform& platform);
  ~ChangeLock();
  ChangeLock(const ChangeLock&) = delete;
  ChangeLock& operator=(const ChangeLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace dialbook
