// Bytes in and out of one descriptor for the layer: reads that wait with a
// time limit and wake on a signal to end, and buffered writes that go out in
// a few large writes instead of one per byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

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
  kWatcher,  // the sysop's view (--monitor, or the standard output while the
             // caller is on another line): never holds the door up; what it
             // cannot take is lost, and one that fails is dropped with a line
             // on standard error
};

class FdOutput {
 public:
  FdOutput(int fd, OutputKind kind) : fd_(fd), kind_(kind) {}

  int fd() const { return fd_; }
  // A socket is written without waiting by each send; anything else waits
  // as its descriptor does.
  void set_fd(int fd);
  // What a watcher is called in the line that reports it dropped.
  void set_label(std::string label) { label_ = std::move(label); }
  void set_kind(OutputKind kind) { kind_ = kind; }
  std::string& pending() { return pending_; }
  bool big() const { return pending_.size() >= kFlushSize; }
  // A caller who stops reading (a peer that never reads its socket or pipe):
  // a line write that makes no progress for `ms` (the idle limit) counts as
  // the far end gone, as a lost carrier does. Negative: wait for ever.
  void set_stall_limit(int64_t ms);

  // Writes what is pending. False when a line can take no more: the far end
  // went away or a signal to end came.
  bool Flush();
  void Discard() { pending_.clear(); }

 private:
  static constexpr std::size_t kFlushSize = 16384;

  // False when the far end went away, a signal to end came, or `deadline`
  // (-1: none) passed with no room.
  bool WaitWritable(int64_t deadline);
  long Put(const char* bytes, std::size_t size);
  void ReportDropped(int error);

  int fd_;
  OutputKind kind_;
  bool socket_ = false;
  bool dead_ = false;
  int64_t stallLimitMs_ = -1;
  // Under a stall limit each write waits for room first and is no larger
  // than the room that promises, so it never blocks.
  std::size_t timedChunk_ = 0;
  std::string label_;
  std::string pending_;
};

}  // namespace dialbook
