#include "doorio/posix/line_io_posix.h"

#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "doorio/posix/end_signals_posix.h"

namespace dialbook {

int64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

uint8_t FdInput::Take() { return buffer_[position_++]; }

WaitResult FdInput::Fill(int timeoutMs) {
  if (hasBytes()) return WaitResult::kBytes;
  if (fd_ < 0) return WaitResult::kGone;
  const int64_t deadline = timeoutMs < 0 ? -1 : MonotonicMs() + timeoutMs;
  for (;;) {
    if (EndSignalRaised()) return WaitResult::kEndSignal;
    pollfd fds[2] = {{fd_, POLLIN, 0}, {EndSignalFd(), POLLIN, 0}};
    const int wait = deadline < 0 ? -1 : static_cast<int>(std::max<int64_t>(0, deadline - MonotonicMs()));
    const int ready = poll(fds, EndSignalFd() >= 0 ? 2 : 1, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return WaitResult::kGone;
    if (EndSignalRaised()) return WaitResult::kEndSignal;
    if (ready == 0) return WaitResult::kSilence;
    if (fds[0].revents == 0) continue;
    const ssize_t got = read(fd_, buffer_, sizeof buffer_);
    if (got > 0) {
      position_ = 0;
      size_ = static_cast<std::size_t>(got);
      return WaitResult::kBytes;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return WaitResult::kGone;  // 0: end of input; EIO: the line hung up
  }
}

void FdOutput::set_stall_limit(int64_t ms) {
  stallLimitMs_ = ms;
  // A pipe with room takes PIPE_BUF bytes at once, a socket far more; a tty
  // reports room with at least a few kilobytes free in its buffer.
  timedChunk_ = isatty(fd_) == 1 ? 1024 : PIPE_BUF;
}

void FdOutput::set_fd(int fd) {
  fd_ = fd;
  struct stat info {};
  socket_ = fd >= 0 && fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
}

long FdOutput::Put(const char* bytes, std::size_t size) {
  if (socket_) return send(fd_, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL);
  return write(fd_, bytes, size);
}

// Waits for room. A signal to end stops the wait on the caller's line at
// once; the sysop's own screen gets a short grace to take the rest, then
// what is left is dropped, so no output ever keeps a visit from ending.
bool FdOutput::WaitWritable(int64_t deadline) {
  constexpr int kGraceAfterSignalMs = 500;
  for (;;) {
    const bool signalled = EndSignalRaised();
    if (kind_ == OutputKind::kLine && signalled) return false;
    pollfd fds[2] = {{fd_, POLLOUT, 0}, {EndSignalFd(), POLLIN, 0}};
    const bool watchSignal = !signalled && EndSignalFd() >= 0;
    int wait = deadline < 0 ? -1 : static_cast<int>(std::max<int64_t>(0, deadline - MonotonicMs()));
    if (signalled && (wait < 0 || wait > kGraceAfterSignalMs)) wait = kGraceAfterSignalMs;
    const int ready = poll(fds, watchSignal ? 2 : 1, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return false;
    if (ready == 0) return false;  // no room for the whole stall limit: the caller stopped reading
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
    if (fds[0].revents & POLLOUT) return true;
  }
}

void FdOutput::ReportDropped(int error) {
  std::string line = "dialbook: " + (label_.empty() ? std::string("the sysop's view") : label_) +
                     " cannot be written (" + std::strerror(error) +
                     "); nothing more goes there in this visit";
  line += isatty(2) == 1 ? "\r\n" : "\n";  // the terminal may be raw
  (void)!write(2, line.data(), line.size());  // nowhere left to report a failure here
}

bool FdOutput::Flush() {
  if (dead_ || fd_ < 0) {
    pending_.clear();
    return kind_ != OutputKind::kLine;
  }
  const bool timed = kind_ == OutputKind::kLine && stallLimitMs_ >= 0;
  int64_t deadline = timed ? MonotonicMs() + stallLimitMs_ : -1;
  std::size_t done = 0;
  bool alive = true;
  while (done < pending_.size()) {
    if (kind_ == OutputKind::kLine && EndSignalRaised()) {
      alive = false;
      break;
    }
    std::size_t size = pending_.size() - done;
    if (timed) {
      if (!WaitWritable(deadline)) {
        alive = false;
        break;
      }
      size = std::min(size, timedChunk_);
    }
    const long put = Put(pending_.data() + done, size);
    if (put >= 0) {
      done += static_cast<std::size_t>(put);
      if (timed && put > 0) deadline = MonotonicMs() + stallLimitMs_;
      continue;
    }
    const int error = errno;
    // A write that a signal to end interrupted was blocked: the rest is
    // dropped (the caller's line ends at the top of the loop).
    if (error == EINTR && kind_ != OutputKind::kLine && EndSignalRaised()) break;
    if (error == EINTR) continue;
    if (error == EAGAIN) {
      if (kind_ == OutputKind::kWatcher) break;  // the watcher lags: drop it
      if (WaitWritable(deadline)) continue;
      if (kind_ == OutputKind::kLocal) break;  // signalled, or stuck: dropped
    }
    if (kind_ == OutputKind::kWatcher) ReportDropped(error);
    alive = false;  // EPIPE, EIO, ECONNRESET, no progress: the far end has gone; EFBIG, ENOSPC
    break;
  }
  pending_.clear();
  if (!alive) dead_ = true;
  return alive || kind_ != OutputKind::kLine;
}

}  // namespace dialbook
