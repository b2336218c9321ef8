// Several nodes run the door in one installation at once. Every change to
// the index, the listing files and the bulletins happens under one advisory
// lock on Dialbook.lck, held only while files change, never while waiting
// for a caller's key.
#pragma once

#include <chrono>

#include "doorio/door_context.h"
#include "doorio/platform.h"
#include "listings/door_file_names.h"

namespace dialbook {


// How long a change waits for another node's change: the caller is told
// after `tellAfter`, and the change gives up after `limit`.
struct LockWaitTimes {
  std::chrono::milliseconds tellAfter{1000};
  std::chrono::milliseconds limit{30000};
};

class ChangeLock {
 public:
  explicit ChangeLock(FileSystem& files) : files_(files) {}
  ~ChangeLock();  // closing releases the lock
  ChangeLock(const ChangeLock&) = delete;
  ChangeLock& operator=(const ChangeLock&) = delete;

  // Takes the lock if it is free now. 0, EWOULDBLOCK when another node
  // holds it, or the errno of the lock file (which is created without
  // following a link, and used only when it is a regular file).
  int Try();

  // Waits for another node's change on the lock itself, so it is taken the
  // moment the other node lets go: after `times.tellAfter` the caller is
  // told "Another node is changing the list. Please wait..."; after
  // `times.limit`, or at once when a signal to end comes or the caller
  // hangs up, it gives up with EWOULDBLOCK. 0 or errno.
  int Wait(Platform& platform, const DoorContext& context, LockWaitTimes times = {});

  // Lets the other nodes go on before the caller is asked for a key.
  void Release();

 private:
  int Open();

  FileSystem& files_;
  int fd_ = -1;
};

}  // namespace dialbook
