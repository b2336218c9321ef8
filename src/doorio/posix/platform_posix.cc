#include "doorio/posix/platform_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "doorio/decoders/clear_home.h"
#include "doorio/decoders/cp437.h"
#include "doorio/posix/end_signals_posix.h"
#include "doorio/decoders/keyboard_line.h"
#include "doorio/decoders/key_pipeline.h"
#include "doorio/posix/line_check_posix.h"
#include "doorio/posix/line_io_posix.h"
#include "doorio/program_end.h"
#include "doorio/decoders/telnet.h"
#include "doorio/decoders/terminal_display.h"
#include "doorio/posix/terminal_posix.h"
#include "doorio/decoders/visit_limits.h"

namespace dialbook {
namespace {

constexpr int64_t kLastWordsMs = 10000;  // for the time-out message to get out

bool IsSocket(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
}

// A descriptor the board left open: "fd:N" with N open in this process.
int InheritedDescriptor(const std::string& line) {
  char* end = nullptr;
  const long number = std::strtol(line.c_str() + 3, &end, 10);
  if (end == nullptr || *end != '\0' || number < 0 || number > 65535) {
    errno = EBADF;
    return -1;
  }
  const int fd = static_cast<int>(number);
  return fcntl(fd, F_GETFD) >= 0 ? fd : -1;
}

int OpenDevice(const std::string& path) {
  // O_NONBLOCK only for the open, which would otherwise wait for a modem's
  // carrier; reads and writes block as usual.
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// The caller's "Fossil driver is not loaded." says nothing of why; the sysop
// also gets the line and the system's reason, on standard error always.
void ReportUnopenedLine(const std::string& line, int error) {
  std::string text = "dialbook: ";
  text += line.rfind("fd:", 0) == 0 ? "cannot use descriptor " + line.substr(3)
                                    : "cannot open " + line;
  text += ": ";
  text += std::strerror(error);
  text += isatty(2) == 1 ? "\r\n" : "\n";  // the terminal may be raw already
  (void)!write(2, text.data(), text.size());  // nowhere left to report a failure here
}

int OpenMonitor(const std::string& path) {
  // Non-blocking: the sysop's view never holds the caller up.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                0644);
  // A FIFO nobody reads yet: keep it open for writing so a watcher can come.
  if (fd < 0 && errno == ENXIO) fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // Said once, for the host's log; the visit goes on without its view.
    std::string line = "dialbook: --monitor " + path + " cannot be opened (" +
                       std::strerror(errno) + "); the visit goes on without it";
    line += isatty(2) == 1 ? "\r\n" : "\n";
    (void)!write(2, line.data(), line.size());  // nowhere left to report a failure here
  }
  return fd;
}

// The standard output as a descriptor of the door's own that never waits:
// a blocking write to a host's pipe that nobody reads would hold the visit
// for ever, and O_NONBLOCK on the inherited descriptor would change it for
// the host too. A socket is written with sends that do not wait; where no
// twin can be opened, the standard output itself (whose writes a signal to
// end still interrupts).
int StandardOutputTwin() {
  if (IsSocket(1)) return 1;
  const int fd = open("/proc/self/fd/1", O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  return fd >= 0 ? fd : 1;
}

// A local output: a descriptor, and how a terminal there shows CP437.
struct LocalOutput {
  FdOutput* output = nullptr;
  TerminalDisplay* display = nullptr;  // null when not a terminal
};

}  // namespace

struct RealPlatform::State {
  LineOptions options;
  bool lineIsStdio = true;
  bool localMode = true;
  bool lineOpen = false;
  bool telnet = false;
  bool ended = false;
  bool modeKnown = false;  // StartVisit has said whether a caller is on the line
  uint8_t attribute = 0x07;
  int stdinLineByte = -1;  // applied once the standard input is known to be a caller's line
  // What the standard input is when it is a socket no caller is on (a
  // listening one, as inetd's "wait" hands over): refused once a remote
  // visit takes it for the caller's line. Empty otherwise.
  std::string stdinNotACaller;

  FdInput standardInput{0};
  FdInput lineInput;
  // The keyboard ended a line with CR: an LF right after it belongs to it,
  // whichever reader of the standard input comes next.
  bool standardDropLf = false;
  FdOutput standardOutput{1, OutputKind::kLocal};
  FdOutput lineOutput{-1, OutputKind::kLine};
  FdOutput monitor{-1, OutputKind::kWatcher};
  std::optional<TerminalDisplay> standardDisplay;
  std::optional<TerminalDisplay> monitorDisplay;
  ClearHome lineClear;
  ClearHome monitorClear;

  RawTerminal standardTerminal;
  RawTerminal lineTerminal;
  bool keyboardIsTerminal = false;
  KeyPipeline keyboard = KeyPipeline::ForKeyboard(false);
  KeyPipeline caller = KeyPipeline::ForCaller(false, false);
  int64_t lastByteTime = 0;  // of the byte a pipeline may still be holding
  VisitLimits limits;

  FdInput& LineIn() { return lineIsStdio ? standardInput : lineInput; }
  FdOutput& LineOut() { return lineIsStdio ? standardOutput : lineOutput; }

  // Where the console and the screen go: the standard output, except in a
  // remote visit whose caller is on the standard streams.
  LocalOutput Local() {
    // Until the drop file has said who is there, the standard output of a
    // door on the standard streams may be the caller's line: nothing of the
    // sysop's goes there (reports go to standard error). Set-up mode is the
    // sysop's console from the start.
    if (lineIsStdio && !modeKnown && !options.setup) return {};
    // A remote visit's view goes to the monitor wherever the caller is.
    if (!localMode && monitor.fd() >= 0) return {&monitor, monitorDisplay ? &*monitorDisplay : nullptr};
    if (lineIsStdio && !localMode) return {};
    return {&standardOutput, standardDisplay ? &*standardDisplay : nullptr};
  }

  void FlushLocal() {
    const LocalOutput local = Local();
    if (local.output != nullptr && local.output != &LineOut()) (void)local.output->Flush();
  }

  void FinishLocal() {
    const LocalOutput local = Local();
    if (local.output == nullptr) return;
    if (local.display != nullptr) local.display->Finish(local.output->pending());
    FlushLocal();
    if (local.output == &LineOut()) (void)local.output->Flush();  // a local visit's console
  }

  // Everything goes out before the door waits. Only reads call this, and
  // StartVisit, so a dead line found here never interrupts a file change.
  void FlushAll() {
    const bool lineAlive = LineOut().Flush();
    FlushLocal();
    if (!lineAlive && !localMode) EndVisit(VisitLimit::kNone);
  }

  // The one way a visit ends before its goodbye: the caller hung up or went
  // quiet (kNone), or a limit ran out. Nothing more reaches the line after a
  // hang-up; the terminals get their settings back; a second cause finds the
  // visit already ended.
  [[noreturn]] void EndVisit(VisitLimit limit) {
    if (!ended) {
      ended = true;
      if (limit == VisitLimit::kNone || EndSignalRaised()) {
        LineOut().Discard();
      } else {
        const std::string message = "\r\n" + std::string(VisitLimitMessage(limit)) + "\r\n";
        // A caller who stopped reading as well does not hold the end up.
        LineOut().set_stall_limit(kLastWordsMs);
        for (char ch : message) Send(static_cast<uint8_t>(ch));
        for (char ch : message) Console(static_cast<uint8_t>(ch));
        (void)LineOut().Flush();  // the caller may be gone already
      }
      if (&LineOut() != Local().output) LineOut().Discard();
      FinishLocal();
      lineTerminal.Restore();
      standardTerminal.Restore();
    }
    EndProgram(kExitCallerGone);
  }

  void Send(uint8_t ch) {
    std::string& out = LineOut().pending();
    if (options.utf8 && ch >= 0x80) {
      AppendCp437Glyph(out, ch);  // UTF-8 never holds an FFh byte
    } else if (telnet) {
      AppendTelnetByte(out, ch);
    } else {
      out.push_back(static_cast<char>(ch));
    }
    if (lineClear.Push(ch)) out.append(kCursorHome);
  }

  void Console(uint8_t ch) {
    const LocalOutput local = Local();
    if (local.output == nullptr) return;
    if (local.display != nullptr) {
      local.display->Console(ch, local.output->pending());  // a terminal: homed there
    } else {
      local.output->pending().push_back(static_cast<char>(ch));
      if (local.output == &monitor && monitorClear.Push(ch)) local.output->pending().append(kCursorHome);
    }
    if (local.output->big() && local.output != &LineOut()) (void)local.output->Flush();
  }

  // One key through `pipeline`, waiting as long as it takes. The caller's
  // limits are checked here, at the only place the door waits for a caller.
  uint8_t ReadKey(KeyPipeline& pipeline, FdInput& input, bool fromCaller, KeyRead read) {
    if (ended) EndProgram(kExitCallerGone);
    if (fromCaller && !pipeline.hasKey()) limits.WaitStarted(MonotonicMs());
    for (;;) {
      if (EndSignalRaised()) EndVisit(VisitLimit::kNone);
      if (fromCaller) {
        if (const VisitLimit limit = limits.Reached(MonotonicMs()); limit != VisitLimit::kNone) {
          EndVisit(limit);
        }
      }
      if (pipeline.hasKey()) return pipeline.TakeKey(read);
      if (input.hasBytes()) {
        const uint8_t byte = input.Take();
        if (&input == &standardInput && std::exchange(standardDropLf, false) && byte == '\n') {
          continue;
        }
        pipeline.Push(byte);
        lastByteTime = MonotonicMs();
        if (fromCaller) {
          const std::string replies = pipeline.TakeReplies();
          LineOut().pending().append(replies);
        }
        continue;
      }
      FlushAll();
      int timeout = -1;
      const int64_t now = MonotonicMs();
      if (pipeline.waiting()) {
        timeout = static_cast<int>(std::max<int64_t>(0, lastByteTime + kEscapeWaitMs - now));
      }
      if (fromCaller) {
        const int64_t toLimit = limits.TimeToLimit(now);
        if (toLimit >= 0 && (timeout < 0 || toLimit < timeout)) timeout = static_cast<int>(toLimit);
      }
      switch (input.Fill(timeout)) {
        case WaitResult::kBytes:
          break;
        case WaitResult::kSilence:
          if (pipeline.waiting() && MonotonicMs() - lastByteTime >= kEscapeWaitMs) {
            pipeline.Silence();
          }
          break;
        case WaitResult::kEndSignal:
        case WaitResult::kGone:
          EndVisit(VisitLimit::kNone);
      }
    }
  }

  uint8_t KeyboardKey(KeyRead read) {
    if (keyboardIsTerminal) standardTerminal.Enter(0);
    return ReadKey(keyboard, standardInput, false, read);
  }
};

RealPlatform::RealPlatform(LineOptions options, Environment& environment)
    : state_(std::make_unique<State>()), environment_(environment) {
  State& s = *state_;
  s.options = std::move(options);
  s.lineIsStdio = s.options.line == "stdio";
  InstallEndSignals();  // main has made sure that it can
  s.keyboardIsTerminal = isatty(0) == 1;
  s.keyboard = KeyPipeline::ForKeyboard(s.keyboardIsTerminal);
  if (isatty(1) == 1) s.standardDisplay.emplace();
  s.standardOutput.set_fd(StandardOutputTwin());
  s.standardOutput.set_label("the standard output");
}

RealPlatform::~RealPlatform() {
  State& s = *state_;
  if (!s.ended) {
    (void)s.LineOut().Flush();  // the end of a visit: nothing to do if it fails
    s.FinishLocal();
  }
  s.lineTerminal.Restore();
  s.standardTerminal.Restore();
}

uint16_t RealPlatform::FossilInit(uint16_t) {
  State& s = *state_;
  if (s.lineOpen) return kFossilAnswer;
  int fd = 0;
  if (!s.lineIsStdio) {
    fd = s.options.line.rfind("fd:", 0) == 0 ? InheritedDescriptor(s.options.line)
                                              : OpenDevice(s.options.line);
    if (fd < 0) {
      ReportUnopenedLine(s.options.line, errno);
      return 0;
    }
    // A file or a FIFO named by mistake is refused before a byte goes
    // anywhere: the welcome screen would overwrite it, or wait for ever.
    if (const std::string what = NotALine(fd); !what.empty()) {
      const std::string report = NotALineReport(s.options.line, what) + "\n";
      (void)!write(2, report.data(), report.size());  // nowhere left to report a failure here
      EndProgram(kExitNoDriver);
    }
    if (const std::string what = NotACallersSocket(fd); !what.empty()) {
      const std::string report = "dialbook: --line " + s.options.line + ": " + what +
                                 kOnlyACallersLine + "\n";
      (void)!write(2, report.data(), report.size());  // nowhere left to report a failure here
      EndProgram(kExitNoDriver);
    }
    s.lineInput.set_fd(fd);
    s.lineOutput.set_fd(fd);
    s.lineTerminal.Enter(fd);
  } else {
    // The standard input is the keyboard or the caller's line: raw either way.
    s.standardTerminal.Enter(0);
  }
  s.stdinNotACaller = NotACallersSocket(0);
  s.telnet = s.options.telnet && IsSocket(fd);
  s.caller = KeyPipeline::ForCaller(s.telnet, s.options.utf8);
  // First on a bare connection (inetd-style, the socket as standard input),
  // the door speaks first so a plain telnet client leaves its line mode. A
  // socket handed over as a descriptor belongs to a host that has negotiated.
  if (s.lineIsStdio && s.telnet && s.stdinNotACaller.empty()) {
    s.LineOut().pending().append(s.caller.OfferCharacterMode());
  }
  s.lineOpen = true;
  return kFossilAnswer;
}

LineHandle RealPlatform::TakeLineHandle(int handle, std::string& what) {
  State& s = *state_;
  struct stat info {};
  // Every descriptor the door opens itself is close-on-exec, so one that is
  // not came from the board; a stale number may name the door's own.
  const int flags = handle < 0 ? -1 : fcntl(handle, F_GETFD);
  if (flags < 0 || (flags & FD_CLOEXEC) != 0 || fstat(handle, &info) != 0) {
    return LineHandle::kNotOpen;
  }
  const bool socket = S_ISSOCK(info.st_mode);
  if (what = NotALine(handle); !what.empty()) return LineHandle::kNotALine;
  if (what = NotACallersSocket(handle); !what.empty()) return LineHandle::kNotACaller;
  // The standard input was made raw as the caller's line; now it is only the
  // sysop's keyboard, raw again when a key is read from it.
  if (s.lineIsStdio) s.standardTerminal.Restore();
  s.lineIsStdio = false;
  s.lineInput.set_fd(handle);
  s.lineOutput.set_fd(handle);
  s.lineTerminal.Enter(handle);
  if (s.stdinLineByte >= 0) {
    s.lineTerminal.SetLine(static_cast<uint8_t>(std::exchange(s.stdinLineByte, -1)), s.options.baud);
  }
  s.telnet = s.options.telnet && socket;
  s.caller = KeyPipeline::ForCaller(s.telnet, s.options.utf8);
  return LineHandle::kTaken;
}

void RealPlatform::FossilSetLine(uint16_t, uint8_t lineByte) {
  State& s = *state_;
  if (s.lineIsStdio) {
    s.stdinLineByte = lineByte;  // it may yet be the sysop's own terminal
  } else {
    s.lineTerminal.SetLine(lineByte, s.options.baud);
  }
}

void RealPlatform::FossilSend(uint16_t, uint8_t ch) {
  State& s = *state_;
  if (s.ended) return;
  // Sends and reads are where a hang-up takes effect: the door changes files
  // only between two key reads and sends nothing while it does, so a signal
  // that arrives during a change waits for the change to complete (the
  // store's change_between_reads_test fails any operation that breaks this).
  if (EndSignalRaised()) s.EndVisit(VisitLimit::kNone);
  s.Send(ch);
  if (s.LineOut().big() && !s.LineOut().Flush()) s.EndVisit(VisitLimit::kNone);
}

uint8_t RealPlatform::FossilReceive(uint16_t, KeyRead read) {
  State& s = *state_;
  return s.ReadKey(s.caller, s.LineIn(), true, read);
}

void RealPlatform::StartVisit(bool localMode, int minutesLeft) {
  State& s = *state_;
  // A remote caller on the standard input: it must be a line a caller is on,
  // as --line's and DOOR32.SYS's must, or the node waits to the idle limit.
  // A local visit reads the sysop's keys there, and would wait for ever.
  if (!s.stdinNotACaller.empty() && (localMode || s.lineIsStdio)) {
    const std::string report =
        "dialbook: the standard input is " + s.stdinNotACaller +
        (localMode ? ", where a local visit would wait for the sysop's keys for ever"
                   : kOnlyACallersLine) +
        "\n";
    (void)!write(2, report.data(), report.size());  // nowhere left to report a failure here
    EndProgram(kExitNoDriver);
  }
  s.FlushAll();
  const LocalOutput before = s.Local();
  if (!localMode && s.lineIsStdio && before.display != nullptr) {
    before.display->Finish(before.output->pending());  // the terminal becomes the caller's
    (void)before.output->Flush();
  }
  s.localMode = localMode;
  s.modeKnown = true;
  if (localMode) return;
  if (!s.options.monitorPath.empty()) {
    // The sysop's view, shown as on the sysop's terminal: CP437 as UTF-8,
    // so that a log file reads well in any terminal (tail -f).
    s.monitor.set_fd(OpenMonitor(s.options.monitorPath));
    s.monitor.set_label("the monitor " + s.options.monitorPath);
    s.monitorDisplay.emplace();
  }
  // The caller is on another line: the standard output is only the sysop's
  // view now, which never holds the caller up.
  if (!s.lineIsStdio) s.standardOutput.set_kind(OutputKind::kWatcher);
  // From here the standard output is the caller's line: a failed write or a
  // signal ends the visit instead of only stopping the output.
  if (s.lineIsStdio) s.standardOutput.set_kind(OutputKind::kLine);
  s.limits.Start(MonotonicMs(), s.options.idleMinutes, minutesLeft);
  if (s.options.idleMinutes > 0) s.LineOut().set_stall_limit(int64_t{s.options.idleMinutes} * 60000);
  if (s.lineIsStdio && s.stdinLineByte >= 0) {
    s.standardTerminal.SetLine(static_cast<uint8_t>(s.stdinLineByte), s.options.baud);
  }
}

void RealPlatform::ConsoleChar(uint8_t ch) { state_->Console(ch); }

void RealPlatform::ScreenWrite(std::string_view text) {
  State& s = *state_;
  const LocalOutput local = s.Local();
  if (local.output == nullptr) return;
  if (local.display != nullptr) {
    local.display->Screen(text, s.attribute, local.output->pending());
  } else {
    local.output->pending().append(text);
  }
}

uint8_t RealPlatform::TextAttribute() const { return state_->attribute; }

void RealPlatform::SetTextAttribute(uint8_t attribute) { state_->attribute = attribute; }

uint8_t RealPlatform::KeyboardReadKey(KeyRead read) { return state_->KeyboardKey(read); }

std::string RealPlatform::KeyboardReadLine() {
  State& s = *state_;
  // What the sysop types shows on the screen channel; keys from a pipe were
  // typed by nobody and are not shown.
  KeyboardLine line(s.keyboardIsTerminal);
  std::string echo;
  for (;;) {
    echo.clear();
    const bool ended = line.Push(s.KeyboardKey(KeyRead::kWhole), echo);
    if (!echo.empty()) ScreenWrite(echo);
    if (ended) {
      s.standardDropLf = line.endedAtCr();
      return line.text();
    }
  }
}

bool RealPlatform::CallerGone() {
  State& s = *state_;
  if (s.ended) return true;
  if (s.localMode || s.LineIn().hasBytes()) return false;
  pollfd line{s.LineIn().fd(), POLLIN | POLLRDHUP, 0};
  if (line.fd < 0 || poll(&line, 1, 0) <= 0) return false;
  if ((line.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) == 0) return false;
  // Keys typed before the hang-up are still the caller's to be read.
  int unread = 0;
  return ioctl(line.fd, FIONREAD, &unread) != 0 || unread == 0;
}

void RealPlatform::FlushOutput() {
  State& s = *state_;
  if (!s.ended) s.FlushAll();
}

namespace {

// Standard output and standard error are one file (a sysop's terminal): a
// report written to both would be read twice.
bool StandardErrorIsStandardOutput() {
  struct stat out;
  struct stat err;
  return fstat(1, &out) == 0 && fstat(2, &err) == 0 && out.st_dev == err.st_dev &&
         out.st_ino == err.st_ino;
}

}  // namespace

void RealPlatform::ErrorReport(std::string_view line) {
  State& s = *state_;
  // Before the drop file has been read the local screen may be a standard
  // output the host throws away (a socket door's /dev/null): the host's log
  // gets the report as well.
  const bool beforeVisit = !s.modeKnown && !s.options.setup;
  if (s.Local().output == &s.standardOutput &&
      (!beforeVisit || StandardErrorIsStandardOutput())) {
    return;  // on the sysop's screen already
  }
  s.FlushLocal();
  std::string text(line);
  text += isatty(2) == 1 ? "\r\n" : "\n";  // a raw terminal does not add the CR
  (void)!write(2, text.data(), text.size());  // nowhere left to report a failure here
}

}  // namespace dialbook
