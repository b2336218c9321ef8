/*
 * Checks the raw-mode settings and the line-byte mapping on termios values built in memory, then
 * RawTerminal on a real pseudo-terminal. The terminal test enters raw mode, sets the line twice
 * and lets the destructor restore it, reading the tty back with tcgetattr at each stage. A pipe
 * serves as the descriptor that is no terminal.
 */
#include "doorio/posix/terminal_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>

namespace dialbook {
namespace {

// CS7, PARENB, VMIN 0 and VTIME 5 all differ from what raw mode sets, so a setting RawSettings
// left untouched would fail the test.
termios Cooked() {
  termios settings{};
  settings.c_iflag = ICRNL | IXON | BRKINT | ISTRIP | INPCK;
  settings.c_oflag = OPOST | ONLCR;
  settings.c_lflag = ECHO | ECHOE | ICANON | ISIG | IEXTEN;
  settings.c_cflag = CS7 | PARENB | CLOCAL | HUPCL;
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 5;
  return settings;
}

TEST(RawSettings, NothingTranslatedOrInterpreted) {
  const termios raw = RawSettings(Cooked());
  EXPECT_EQ(raw.c_iflag & (ICRNL | IXON | BRKINT | ISTRIP | INPCK), 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_cflag & (CSIZE | PARENB), static_cast<tcflag_t>(CS8));
  // The modem-control bits stay, so a hang-up is still seen.
  EXPECT_EQ(raw.c_cflag & (CLOCAL | HUPCL), static_cast<tcflag_t>(CLOCAL | HUPCL));
  EXPECT_EQ(raw.c_cc[VMIN], 1);
  EXPECT_EQ(raw.c_cc[VTIME], 0);
}

TEST(ApplyLineByte, FossilLineBytesAsTermios) {
  struct Row {
    uint8_t lineByte;
    speed_t speed;
    tcflag_t framing;  // CSIZE, PARENB, PARODD and CSTOPB
  };
  // 0x4E, for example, is 0x40 (B300) + 0x08 (odd parity) + 0x04 (CSTOPB) + 0x02 (CS7).
  const Row rows[] = {
      {0xE3, B9600, CS8},                            // 9600 8N1, the door's own
      {0x4E, B300, CS7 | PARENB | PARODD | CSTOPB},  // 300 7O2
      {0x7B, B600, CS8 | PARENB},                    // 600 8E1
      {0x80, B1200, CS5},
      {0xA1, B2400, CS6},
      {0x33, B150, CS8},                             // 10h parity is none
      {0x03, B4800, CS8},                            // 00h keeps the speed
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.lineByte));
    termios settings = RawSettings(Cooked());
    // No row asks for B4800 by its speed bits, so finding it after 0x03 proves that the speed was
    // kept.
    cfsetispeed(&settings, B4800);
    cfsetospeed(&settings, B4800);
    ApplyLineByte(settings, row.lineByte);
    EXPECT_EQ(cfgetospeed(&settings), row.speed);
    EXPECT_EQ(cfgetispeed(&settings), row.speed);
    EXPECT_EQ(settings.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB), row.framing);
  }
}

// A pseudo-terminal pair, the kind of line a board gives a stdio door.
struct PseudoTerminal {
  int master = -1;
  int slave = -1;
  // A constructor cannot use ASSERT, so a failed step leaves `slave` at -1 for the test to check.
  // O_NOCTTY keeps the pair from becoming the test's controlling terminal.
  PseudoTerminal() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  }
  ~PseudoTerminal() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
};

// Goes field by field, since a memcmp of the whole struct could also compare padding.
bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetospeed(&a) == cfgetospeed(&b);
}

TEST(RawTerminal, RawWhileHeldAndRestoredAfter) {
  PseudoTerminal pty;
  ASSERT_GE(pty.slave, 0);
  termios before{};
  ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
  // A line locked at a rate of its own, as a host or the system set it.
  cfsetispeed(&before, B19200);
  cfsetospeed(&before, B19200);
  // Must come before Enter, which saves whatever the tty holds then; the last check compares
  // against the same values.
  ASSERT_EQ(tcsetattr(pty.slave, TCSANOW, &before), 0);
  {
    // Lives in a scope of its own, so that its destructor has restored the tty before `after` is
    // read.
    RawTerminal raw;
    ASSERT_TRUE(raw.Enter(pty.slave));
    termios during{};
    ASSERT_EQ(tcgetattr(pty.slave, &during), 0);
    EXPECT_EQ(during.c_lflag & (ECHO | ICANON | ISIG), 0u);
    EXPECT_EQ(during.c_iflag & ICRNL, 0u);
    // SetLine masks off the byte's speed bits and 0 matches no entry of its speed table, so
    // neither argument changes B19200.
    raw.SetLine(0xE3, 0);  // the door's own 9600 8N1
    ASSERT_EQ(tcgetattr(pty.slave, &during), 0);
    EXPECT_EQ(during.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8));
    EXPECT_EQ(during.c_lflag & ICANON, 0u);  // still raw
    EXPECT_EQ(cfgetospeed(&during), static_cast<speed_t>(B19200));  // the speed left as it was
    EXPECT_EQ(cfgetispeed(&during), static_cast<speed_t>(B19200));
    raw.SetLine(0xE3, 115200);  // --baud 115200
    ASSERT_EQ(tcgetattr(pty.slave, &during), 0);
    EXPECT_EQ(cfgetospeed(&during), static_cast<speed_t>(B115200));
    EXPECT_EQ(during.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8));
  }
  termios after{};
  ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
  EXPECT_TRUE(SameSettings(before, after));
}

TEST(RawTerminal, APipeIsNoTerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  RawTerminal raw;
  EXPECT_FALSE(raw.Enter(fds[0]));
  // Enter fails at tcgetattr, before it stores anything, so the destructor finds no descriptor to
  // restore although the pipe is closed by then.
  EXPECT_EQ(raw.fd(), -1);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace dialbook
