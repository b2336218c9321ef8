#include "doorio/terminal_posix.h"

#include <signal.h>
#include <unistd.h>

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

// The settings to put back if the program dies: a fixed table, because the
// crash handler may touch nothing else.
constexpr int kSlots = 4;
struct Saved {
  volatile sig_atomic_t fd = -1;
  termios settings{};
};
Saved savedTerminals[kSlots];

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};

void RestoreAndDie(int signal) {
  for (Saved& saved : savedTerminals) {
    if (saved.fd >= 0) tcsetattr(saved.fd, TCSANOW, &saved.settings);
  }
  // SA_RESETHAND has put the default action back: die of the same signal.
  raise(signal);
}

void InstallCrashHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_handler = RestoreAndDie;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signal : kCrashSignals) sigaction(signal, &action, nullptr);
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
  for (int slot = 0; slot < kSlots && slot_ < 0; ++slot) {
    if (savedTerminals[slot].fd < 0) {
      savedTerminals[slot].settings = before;
      savedTerminals[slot].fd = fd;
      slot_ = slot;
    }
  }
  const termios raw = RawSettings(before);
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
  (void)tcsetattr(fd_, TCSANOW, &settings);  // a pseudo-terminal takes no speed: no matter
}

void RawTerminal::Restore() {
  if (fd_ < 0) return;
  // TCSANOW: a line that has hung up must not keep the door waiting for
  // output to drain.
  (void)tcsetattr(fd_, TCSANOW, &saved_);  // a terminal already gone has nothing to restore
  if (slot_ >= 0) savedTerminals[slot_].fd = -1;
  slot_ = -1;
  fd_ = -1;
}

}  // namespace dialbook
