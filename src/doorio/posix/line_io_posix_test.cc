// The line's reads and writes on real pipes: a wait that a signal interrupts
// goes on waiting, a write that finds the pipe full waits for room, and a
// write that takes only part of the bytes is followed by the rest, so the
// far end gets every byte once and in order.
#include "doorio/posix/line_io_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

namespace dialbook {
namespace {

// A signal no part of the door handles, caught without SA_RESTART so that
// it interrupts the call it lands in with EINTR.
std::atomic<int> interruptions{0};
void CountInterruption(int) { ++interruptions; }

struct Interrupting {
  struct sigaction before {};
  Interrupting() {
    struct sigaction action {};
    action.sa_handler = CountInterruption;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGURG, &action, &before);
  }
  ~Interrupting() { sigaction(SIGURG, &before, nullptr); }
};

// True once thread `tid` of this process sleeps in the kernel (in a poll,
// read or write that waits).
bool Sleeping(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S';
}

// Waits until the thread sleeps in its call, or has returned from it.
void WaitUntilSleeping(pid_t tid, const std::atomic<bool>& returned) {
  while (!returned && !Sleeping(tid)) std::this_thread::yield();
}

// Interrupts the call thread `tid` sleeps in with `count` signals, one at a
// time, each once it sleeps again; `between` runs after each. False when the
// call returned before it had them all.
template <typename Between>
bool Interrupt(pid_t tid, const std::atomic<bool>& returned, int count, Between between) {
  interruptions = 0;
  for (int n = 0; n < count; ++n) {
    WaitUntilSleeping(tid, returned);
    if (returned) return false;
    syscall(SYS_tgkill, getpid(), tid, SIGURG);
    while (interruptions == n) std::this_thread::yield();
    between();
  }
  WaitUntilSleeping(tid, returned);
  return !returned;
}

struct Pipe {
  int fds[2];
  Pipe() { EXPECT_EQ(pipe(fds), 0); }
  ~Pipe() {
    close(fds[0]);
    close(fds[1]);
  }
};

std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t n = 0; n < size; ++n) bytes[n] = static_cast<char>(n * 7 + n / 251);
  return bytes;
}

TEST(FdInput, WaitInterruptedBySignalsGoesOnToTheBytes) {
  Interrupting handler;
  Pipe line;
  FdInput input(line.fds[0]);
  std::atomic<pid_t> reader{0};
  std::atomic<bool> returned{false};
  WaitResult result = WaitResult::kGone;
  std::thread waiting([&] {
    reader = static_cast<pid_t>(syscall(SYS_gettid));
    result = input.Fill(-1);
    returned = true;
  });
  while (reader == 0) std::this_thread::yield();
  EXPECT_TRUE(Interrupt(reader, returned, 3, [] {})) << "the wait ended at a signal";
  ASSERT_EQ(write(line.fds[1], "AB", 2), 2);
  waiting.join();
  ASSERT_EQ(result, WaitResult::kBytes);
  std::string got;
  while (input.hasBytes()) got += static_cast<char>(input.Take());
  EXPECT_EQ(got, "AB");
}

// The far end reads in small pieces, more slowly than the door writes: the
// door's writes find the pipe full and take part of what is offered.
std::string ReadAll(int fd) {
  std::string got;
  char piece[1000];
  for (;;) {
    const ssize_t n = read(fd, piece, sizeof piece);
    if (n <= 0) return got;
    got.append(piece, static_cast<std::size_t>(n));
  }
}

TEST(FdOutput, FullPipeAndShortWritesDeliverEveryByteOnce) {
  struct Row {
    const char* name;
    OutputKind kind;
    bool nonBlocking;  // EAGAIN when full
    int64_t stallLimitMs;
  };
  const Row rows[] = {
      {"line that waits as its descriptor does", OutputKind::kLine, false, -1},
      {"line that cannot wait: EAGAIN", OutputKind::kLine, true, -1},
      {"line under a stall limit", OutputKind::kLine, true, 60000},
      {"sysop's screen that cannot wait", OutputKind::kLocal, true, -1},
  };
  const std::string bytes = Pattern(300000);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Pipe line;
    ASSERT_GT(fcntl(line.fds[1], F_SETPIPE_SZ, 4096), 0);
    if (row.nonBlocking) fcntl(line.fds[1], F_SETFL, O_NONBLOCK);
    FdOutput output(line.fds[1], row.kind);
    output.set_fd(line.fds[1]);
    if (row.stallLimitMs >= 0) output.set_stall_limit(row.stallLimitMs);
    std::string got;
    std::thread far([&] { got = ReadAll(line.fds[0]); });
    output.pending() = bytes;
    EXPECT_TRUE(output.Flush());
    close(line.fds[1]);
    line.fds[1] = open("/dev/null", O_WRONLY);  // for the Pipe to close
    far.join();
    EXPECT_EQ(got.size(), bytes.size());
    EXPECT_TRUE(got == bytes);
    EXPECT_EQ(output.pending(), "");
  }
}

TEST(FdOutput, WritesInterruptedBySignalsDeliverEveryByteOnce) {
  Interrupting handler;
  const std::string bytes = Pattern(200000);
  for (OutputKind kind : {OutputKind::kLine, OutputKind::kLocal}) {
    SCOPED_TRACE(kind == OutputKind::kLine ? "line" : "sysop's screen");
    Pipe line;
    ASSERT_GT(fcntl(line.fds[1], F_SETPIPE_SZ, 4096), 0);
    FdOutput output(line.fds[1], kind);
    output.set_fd(line.fds[1]);
    output.pending() = bytes;
    std::atomic<pid_t> writer{0};
    std::atomic<bool> returned{false};
    bool alive = false;
    std::thread writing([&] {
      writer = static_cast<pid_t>(syscall(SYS_gettid));
      alive = output.Flush();
      returned = true;
    });
    while (writer == 0) std::this_thread::yield();
    // The pipe is full at once: each signal lands in a blocked write, which
    // ends with EINTR or with the part it had written; then some room.
    std::string got;
    EXPECT_TRUE(Interrupt(writer, returned, 5, [&] {
      char piece[1500];
      const ssize_t taken = read(line.fds[0], piece, sizeof piece);
      if (taken > 0) got.append(piece, static_cast<std::size_t>(taken));
    })) << "the writes ended at a signal";
    std::thread far([&] { got += ReadAll(line.fds[0]); });
    writing.join();
    close(line.fds[1]);
    line.fds[1] = open("/dev/null", O_WRONLY);
    far.join();
    EXPECT_TRUE(alive);
    EXPECT_EQ(got.size(), bytes.size());
    EXPECT_TRUE(got == bytes);
  }
}

}  // namespace
}  // namespace dialbook
