#include "doorio/platform_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "doorio/program_end.h"

namespace dialbook {
namespace {

// Buffered bytes for one descriptor; a failed write means the far end left.
struct Output {
  int fd = -1;
  std::string pending;

  bool Flush() {
    std::size_t done = 0;
    while (fd >= 0 && done < pending.size()) {
      const ssize_t put = write(fd, pending.data() + done, pending.size() - done);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) {
        pending.clear();
        return false;
      }
      done += static_cast<std::size_t>(put);
    }
    pending.clear();
    return true;
  }
};

// Bytes from one descriptor. The keyboard and the caller's line share one of
// these when both are standard input, so neither swallows the other's bytes.
struct Input {
  int fd = -1;
  char buffer[4096];
  std::size_t position = 0;
  std::size_t size = 0;
  bool dropLf = false;  // the line before ended with CR: a following LF is part of it

  // -1 at the end of input or on an error.
  int Next() {
    if (position == size) {
      ssize_t got;
      do {
        got = read(fd, buffer, sizeof buffer);
      } while (got < 0 && errno == EINTR);
      if (got <= 0) return -1;
      position = 0;
      size = static_cast<std::size_t>(got);
    }
    return static_cast<unsigned char>(buffer[position++]);
  }
};

Input MakeInput(int fd) {
  Input input;
  input.fd = fd;
  return input;
}

Output MakeOutput(int fd) {
  Output output;
  output.fd = fd;
  return output;
}

}  // namespace

struct RealPlatform::State {
  LineOptions options;
  bool lineIsStdio = true;
  bool localMode = true;
  bool lineOpen = false;
  uint8_t attribute = 0x07;
  Input standardInput = MakeInput(0);
  Input lineInput;
  Output standardOutput = MakeOutput(1);
  Output lineOutput;
  Output monitor;

  Input& LineIn() { return lineIsStdio ? standardInput : lineInput; }
  Output& LineOut() { return lineIsStdio ? standardOutput : lineOutput; }

  // Where the console and the screen go: the standard output, except in a
  // remote visit whose caller is on the standard streams.
  Output* Local() {
    if (lineIsStdio && !localMode) return monitor.fd >= 0 ? &monitor : nullptr;
    return &standardOutput;
  }

  void FlushAll() {
    bool lineAlive = LineOut().Flush();
    if (Output* local = Local(); local != nullptr && local != &LineOut()) local->Flush();
    if (!lineAlive && !localMode) CallerGone();
  }

  [[noreturn]] void CallerGone() {
    standardOutput.pending.clear();
    lineOutput.pending.clear();
    EndProgram(kExitCallerGone);
  }

  uint8_t ReadOrLeave(Input& input) {
    FlushAll();
    for (;;) {
      const int ch = input.Next();
      if (ch < 0) CallerGone();
      const bool skip = input.dropLf && ch == '\n';
      input.dropLf = false;
      if (!skip) return static_cast<uint8_t>(ch);
    }
  }
};

RealPlatform::RealPlatform(LineOptions options) : state_(std::make_unique<State>()) {
  state_->options = std::move(options);
  state_->lineIsStdio = state_->options.line == "stdio";
  signal(SIGPIPE, SIG_IGN);  // a dead line shows as EPIPE on the next write
  if (!state_->options.monitorPath.empty()) {
    state_->monitor.fd =
        open(state_->options.monitorPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  }
}

RealPlatform::~RealPlatform() {
  state_->lineOutput.Flush();
  state_->standardOutput.Flush();
  state_->monitor.Flush();
}

uint16_t RealPlatform::FossilInit(uint16_t) {
  State& s = *state_;
  if (s.lineOpen || s.lineIsStdio) {
    s.lineOpen = true;
    return 0x1954;
  }
  int fd = -1;
  if (s.options.line.rfind("fd:", 0) == 0) {
    char* end = nullptr;
    const long number = std::strtol(s.options.line.c_str() + 3, &end, 10);
    if (end != nullptr && *end == '\0' && number >= 0 && fcntl(static_cast<int>(number), F_GETFD) >= 0) {
      fd = static_cast<int>(number);
    }
  } else {
    fd = open(s.options.line.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  if (fd < 0) return 0;
  s.lineInput.fd = fd;
  s.lineOutput.fd = fd;
  s.lineOpen = true;
  return 0x1954;
}

void RealPlatform::FossilSetLine(uint16_t, uint8_t) {}

void RealPlatform::FossilSend(uint16_t, uint8_t ch) {
  state_->LineOut().pending.push_back(static_cast<char>(ch));
}

uint8_t RealPlatform::FossilReceive(uint16_t) { return state_->ReadOrLeave(state_->LineIn()); }

void RealPlatform::SetVisitMode(bool localMode) {
  state_->FlushAll();
  state_->localMode = localMode;
}

void RealPlatform::ConsoleChar(uint8_t ch) {
  if (Output* local = state_->Local()) local->pending.push_back(static_cast<char>(ch));
}

void RealPlatform::ScreenWrite(std::string_view text) {
  if (Output* local = state_->Local()) local->pending.append(text);
}

uint8_t RealPlatform::TextAttribute() const { return state_->attribute; }

void RealPlatform::SetTextAttribute(uint8_t attribute) { state_->attribute = attribute; }

uint8_t RealPlatform::KeyboardReadKey() { return state_->ReadOrLeave(state_->standardInput); }

std::string RealPlatform::KeyboardReadLine() {
  Input& input = state_->standardInput;
  std::string line;
  for (;;) {
    const uint8_t ch = state_->ReadOrLeave(input);
    if (ch == '\r' || ch == '\n') {
      input.dropLf = ch == '\r';
      return line;
    }
    if (line.size() < 126) line.push_back(static_cast<char>(ch));
  }
}

void RealPlatform::ErrorReport(std::string_view line) {
  if (state_->Local() == &state_->standardOutput) return;
  state_->FlushAll();
  std::string text(line);
  text.push_back('\n');
  (void)!write(2, text.data(), text.size());  // nowhere left to report a failure here
}

}  // namespace dialbook
