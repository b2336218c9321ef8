// Bytes in and out of one descriptor for the layer: reads that wait with a
// time limit and wake on a signal to end, and buffered writes that go out in
// a few large writes instead of one per byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dialbook {

// Milliseconds on the monotonic clock.
int64_t MonotonicMs();

enum class WaitResult {
  kBytes,      // bytes are buffered
  kSilence,    // the time given passed with nothing
  kEndSignal,  // a signal to end came
  kGone,       // end of input, or the far end went away (EIO, ECONNRESET, ...)
};

class FdInput {
 public:
  explicit FdInput(int fd = -1) : fd_(fd) {}

  int fd() const { return fd_; }
  void set_fd(int fd) { fd_ = fd; }
  bool hasBytes() const { return position_ < size_; }
  uint8_t Take();
  // Waits up to `timeoutMs` (-1: as long as it takes) for bytes.
  WaitResult Fill(int timeoutMs);

 private:
  int fd_;
  unsigned char buffer_[4096];
  std::size_t position_ = 0;
  std::size_t size_ = 0;
};

enum class OutputKind {
  kLine,     // the caller's line: a signal to end or a failed write ends it
  kLocal,    // the sysop's standard output: failures only stop the output
  kWatcher,  // --monitor: never holds the door up; what it cannot take is lost
};

class FdOutput {
 public:
  FdOutput(int fd, OutputKind kind) : fd_(fd), kind_(kind) {}

  int fd() const { return fd_; }
  void set_fd(int fd) { fd_ = fd; }
  OutputKind kind() const { return kind_; }
  void set_kind(OutputKind kind) { kind_ = kind; }
  std::string& pending() { return pending_; }
  bool big() const { return pending_.size() >= kFlushSize; }

  // Writes what is pending. False when a line can take no more: the far end
  // went away or a signal to end came.
  bool Flush();
  void Discard() { pending_.clear(); }

 private:
  static constexpr std::size_t kFlushSize = 16384;

  bool WaitWritable();

  int fd_;
  OutputKind kind_;
  bool dead_ = false;
  std::string pending_;
};

}  // namespace dialbook
