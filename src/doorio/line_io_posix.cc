/*
 * Moves bytes through one descriptor with poll, watching the end-signal descriptor beside it so
 * that a signal cuts short a wait for input or for room on the caller's line. Fill reads again
 * only once the buffer is drained, and Take then hands the bytes out one by one. Output gathers in
 * pending_ until Flush, which empties it whether or not the bytes went out and notes a lost far
 * end in dead_. Time limits are absolute monotonic deadlines, with -1 for none.
 */
#include "doorio/line_io_posix.h"

#include <limits.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "doorio/end_signals_posix.h"

namespace dialbook {

int64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Needs hasBytes() to be true: position_ moves on unchecked.
uint8_t FdInput::Take() { return buffer_[position_++]; }

WaitResult FdInput::Fill(int timeoutMs) {
  if (hasBytes()) return WaitResult::kBytes;
  if (fd_ < 0) return WaitResult::kGone;
  // Fixed once, so a retry does not restart the time: with 5000 ms asked and 2000 gone, the next
  // poll gets 3000.
  const int64_t deadline = timeoutMs < 0 ? -1 : MonotonicMs() + timeoutMs;
  for (;;) {
    if (EndSignalRaised()) return WaitResult::kEndSignal;
    pollfd fds[2] = {{fd_, POLLIN, 0}, {EndSignalFd(), POLLIN, 0}};
    const int wait = deadline < 0 ? -1 : static_cast<int>(std::max<int64_t>(0, deadline - MonotonicMs()));
    const int ready = poll(fds, EndSignalFd() >= 0 ? 2 : 1, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return WaitResult::kGone;
    // Comes before the silence test and the read, so a signal wins over both a timeout and waiting
    // bytes.
    if (EndSignalRaised()) return WaitResult::kEndSignal;
    if (ready == 0) return WaitResult::kSilence;
    if (fds[0].revents == 0) continue;
    // A hang-up reported by poll also leads here, so bytes still queued are delivered before
    // kGone.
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

bool FdOutput::WaitWritable(int64_t deadline) {
  for (;;) {
    if (kind_ == OutputKind::kLine && EndSignalRaised()) return false;
    pollfd fds[2] = {{fd_, POLLOUT, 0}, {EndSignalFd(), POLLIN, 0}};
    const bool stopOnSignal = kind_ == OutputKind::kLine && EndSignalFd() >= 0;
    const int wait = deadline < 0 ? -1 : static_cast<int>(std::max<int64_t>(0, deadline - MonotonicMs()));
    const int ready = poll(fds, stopOnSignal ? 2 : 1, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return false;
    if (ready == 0) return false;  // no room for the whole stall limit: the caller stopped reading
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
    if (fds[0].revents & POLLOUT) return true;
  }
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
      // Room for some bytes is not room for all: a larger blocking write could outlast the
      // deadline.
      size = std::min(size, timedChunk_);
    }
    const ssize_t put = write(fd_, pending_.data() + done, size);
    if (put >= 0) {
      done += static_cast<std::size_t>(put);
      // The limit is on time without progress, so a slow reader that keeps taking bytes is not cut
      // off.
      if (timed && put > 0) deadline = MonotonicMs() + stallLimitMs_;
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN && kind_ != OutputKind::kWatcher && WaitWritable(deadline)) continue;
    // Leaves alive true, so the next Flush tries the watcher again.
    if (errno == EAGAIN && kind_ == OutputKind::kWatcher) break;  // the watcher lags: drop it
    alive = false;  // EPIPE, EIO, ECONNRESET, or no progress: the far end has gone
    break;
  }
  pending_.clear();
  if (!alive) dead_ = true;
  return alive || kind_ != OutputKind::kLine;
}

}  // namespace dialbook
