// Terminal settings of the ttys the door reads from (the caller's line, the
// sysop's keyboard): raw mode, the FOSSIL line byte as termios settings, and
// the settings found at start put back on every way out, crashes included.
#pragma once

#include <termios.h>

#include <cstdint>

namespace dialbook {

// No echo, no line editing, no signal keys, no CR/NL translation either way,
// 8-bit clean; a read returns as soon as one byte is there.
termios RawSettings(const termios& before);

// Baud, data bits, parity and stop bits of a FOSSIL line byte. Code 00h (100
// baud, which termios does not have, or a rate the table does not know)
// leaves the speed as it is.
void ApplyLineByte(termios& settings, uint8_t lineByte);

// A speed termios can set (50 to 4000000 bits per second, the standard rates).
bool LineSpeedKnown(long baud);

// One terminal in raw mode; its old settings come back when it is restored,
// destroyed, or when the program dies of a crash signal, and for as long as
// it is stopped (SIGTSTP): SIGCONT makes it raw again.
class RawTerminal {
 public:
  RawTerminal() = default;
  ~RawTerminal() { Restore(); }
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

  // False, and nothing changed, when `fd` is not a terminal.
  bool Enter(int fd);
  int fd() const { return fd_; }
  // Sets the line byte's data bits, parity and stop bits on top of raw mode.
  // The speed stays as the host or the system set it (a modem's computer side
  // is locked to its rate) unless `baud` names one.
  void SetLine(uint8_t lineByte, long baud);
  void Restore();

 private:
  int fd_ = -1;
  int slot_ = -1;  // in the table the crash handler restores from
  termios saved_{};
};

}  // namespace dialbook
