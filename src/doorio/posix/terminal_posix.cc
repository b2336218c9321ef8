#include "doorio/posix/terminal_posix.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace dialbook {
namespace {

struct BaudCode {
  uint8_t code;
  speed_t speed;
};

constexpr BaudCode kBaudCodes[] = {
    {0x20, B150},  {0x40, B300},  {0x60, B600},  {0x80, B1200},
    {0xA0, B2400}, {0xC0, B4800}, {0xE0, B9600},
};

constexpr tcflag_t kDataBits[] = {CS5, CS6, CS7, CS8};

struct Speed {
  long baud;
  speed_t speed;
};

constexpr Speed kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

// The line byte's speed bits (top three): zero, "as it is".
constexpr uint8_t kFramingBits = 0x1F;

// The settings to put back if the program dies or is stopped, and the raw
// ones to set again when it goes on: a fixed table, because the signal
// handlers may touch nothing else.
constexpr int kSlots = 4;
struct Saved {
  volatile sig_atomic_t fd = -1;
  termios settings{};  // found at start
  termios active{};    // the door's own
};
Saved savedTerminals[kSlots];

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};

void RestoreAll() {
  for (Saved& saved : savedTerminals) {
    if (saved.fd >= 0) tcsetattr(saved.fd, TCSANOW, &saved.settings);
  }
}

void RawAgain() {
  for (Saved& saved : savedTerminals) {
    if (saved.fd >= 0) tcsetattr(saved.fd, TCSANOW, &saved.active);
  }
}

void RestoreAndDie(int signal) {
  RestoreAll();
  // SA_RESETHAND has put the default action back: die of the same signal.
  raise(signal);
}

void Continued(int) {
  const int savedErrno = errno;
  RawAgain();
  errno = savedErrno;
}

void InstallStopHandler();

// Ctrl-Z at the shell's side (the raw terminal sends no SIGTSTP itself, so
// it comes from kill or a job-control shell): the shell gets its terminal
// back as it was, the door stops, and on SIGCONT it is raw again, as
// full-screen programs do.
void Stopped(int) {
  const int savedErrno = errno;
  RestoreAll();
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(SIGTSTP, &standard, nullptr);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);  // stops here, unless the door's process group is orphaned
  InstallStopHandler();
  RawAgain();
  errno = savedErrno;
}

void InstallStopHandler() {
  struct sigaction action {};
  action.sa_handler = Stopped;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTSTP, &action, nullptr);
}

// Changes the table only with the stop and continue handlers held off, so
// that they never read half of an entry.
class StopSignalsHeld {
 public:
  StopSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGTSTP);
    sigaddset(&held, SIGCONT);
    sigprocmask(SIG_BLOCK, &held, &before_);
  }
  ~StopSignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
  StopSignalsHeld(const StopSignalsHeld&) = delete;
  StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

 private:
  sigset_t before_;
};

void InstallCrashHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_handler = RestoreAndDie;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signal : kCrashSignals) sigaction(signal, &action, nullptr);
  InstallStopHandler();
  struct sigaction continued {};
  continued.sa_handler = Continued;
  continued.sa_flags = SA_RESTART;
  sigemptyset(&continued.sa_mask);
  sigaction(SIGCONT, &continued, nullptr);
}

}  // namespace

termios RawSettings(const termios& before) {
  termios raw = before;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                        ICRNL | IXON | IXOFF | INPCK | IUCLC | IMAXBEL);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8 | CREAD;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

void ApplyLineByte(termios& settings, uint8_t lineByte) {
  for (const BaudCode& baud : kBaudCodes) {
    if (baud.code == (lineByte & 0xE0)) {
      cfsetispeed(&settings, baud.speed);
      cfsetospeed(&settings, baud.speed);
    }
  }
  settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB);
  settings.c_cflag |= kDataBits[lineByte & 0x03];
  if (lineByte & 0x04) settings.c_cflag |= CSTOPB;
  switch (lineByte & 0x18) {
    case 0x08: settings.c_cflag |= PARENB | PARODD; break;
    case 0x18: settings.c_cflag |= PARENB; break;
    default: break;  // 00h and 10h: no parity
  }
}

bool RawTerminal::Enter(int fd) {
  if (fd_ >= 0) return true;
  termios before{};
  if (tcgetattr(fd, &before) != 0) return false;
  InstallCrashHandlers();
  saved_ = before;
  const termios raw = RawSettings(before);
  {
    const StopSignalsHeld held;
    for (int slot = 0; slot < kSlots && slot_ < 0; ++slot) {
      if (savedTerminals[slot].fd < 0) {
        savedTerminals[slot].settings = before;
        savedTerminals[slot].active = raw;
        savedTerminals[slot].fd = fd;
        slot_ = slot;
      }
    }
  }
  tcsetattr(fd, TCSANOW, &raw);
  fd_ = fd;
  return true;
}

bool LineSpeedKnown(long baud) {
  for (const Speed& speed : kSpeeds) {
    if (speed.baud == baud) return true;
  }
  return false;
}

void RawTerminal::SetLine(uint8_t lineByte, long baud) {
  termios settings{};
  if (fd_ < 0 || tcgetattr(fd_, &settings) != 0) return;
  ApplyLineByte(settings, lineByte & kFramingBits);
  for (const Speed& speed : kSpeeds) {
    if (speed.baud == baud) {
      cfsetispeed(&settings, speed.speed);
      cfsetospeed(&settings, speed.speed);
    }
  }
  if (slot_ >= 0) {
    const StopSignalsHeld held;
    savedTerminals[slot_].active = settings;
  }
  (void)tcsetattr(fd_, TCSANOW, &settings);  // a pseudo-terminal takes no speed: no matter
}

void RawTerminal::Restore() {
  if (fd_ < 0) return;
  const StopSignalsHeld held;  // a stop now finds the terminal as it was
  // TCSANOW: a line that has hung up must not keep the door waiting for
  // output to drain.
  (void)tcsetattr(fd_, TCSANOW, &saved_);  // a terminal already gone has nothing to restore
  if (slot_ >= 0) savedTerminals[slot_].fd = -1;
  slot_ = -1;
  fd_ = -1;
}

}  // namespace dialbook
