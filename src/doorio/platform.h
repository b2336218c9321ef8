// The platform seam: the DOS services the door was built on (FOSSIL driver,
// console output, text screen, keyboard), one method each. The real Linux
// layer and the tests' fake stand behind it; it holds no logic of the door.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "doorio/environment.h"

namespace dialbook {

// What became of a caller's line that a drop file names by its handle.
enum class LineHandle {
  kTaken,     // a socket or a terminal: the caller's line from now on
  kNotOpen,   // no such descriptor is open: the line stays as it was
  kNotALine,  // open on something else: nothing is changed
  kNotACaller,  // a socket no caller is on (listening, datagram, unconnected):
                // nothing is changed
};

// Why a kNotACaller socket is refused, after what it is.
inline constexpr const char* kOnlyACallersLine =
    "; only a connected stream socket or a terminal is a caller's line";

// How a reader takes an extended key (a cursor, Page or function key). Only
// the line editor reads its two halves, 0 and then the scan code, for its
// rub-out; every other read takes the key whole, as its 0, so a scan code
// never reaches the next prompt. A raw 0 byte from a caller's line is a key
// of its own either way (doorway-mode terminals send the 0 and the scan code
// themselves).
enum class KeyRead { kWhole, kHalves };

// What FossilInit answers when a driver serves the line.
inline constexpr uint16_t kFossilAnswer = 0x1954;
// The most characters KeyboardReadLine takes.
inline constexpr std::size_t kKeyboardLineLimit = 126;

class Platform {
 public:
  virtual ~Platform() = default;

  // FOSSIL function 04h. `port` is the driver's port index (COM1 is 0).
  // Returns AX: kFossilAnswer when a driver serves the line, anything else
  // when not.
  virtual uint16_t FossilInit(uint16_t port) = 0;
  // FOSSIL function 00h: sets baud, data bits, parity and stop bits from the
  // line byte. Reports nothing.
  virtual void FossilSetLine(uint16_t port, uint8_t lineByte) = 0;
  // FOSSIL function 01h: sends one byte, waiting for room. Reports nothing;
  // a line that has gone away ends the visit from inside the layer.
  virtual void FossilSend(uint16_t port, uint8_t ch) = 0;
  // FOSSIL function 02h: waits for one key from the caller, taken as `read`
  // says. When the caller has gone the layer ends the visit (EndProgram)
  // instead of returning.
  virtual uint8_t FossilReceive(uint16_t port, KeyRead read) = 0;

  // The drop file names the caller's line by its handle: descriptor `handle`,
  // which the board left open and has already negotiated on. Called before
  // StartVisit, in place of the line the command line gave. For kNotALine,
  // `what` says what the descriptor is open on ("a regular file"); for
  // kNotACaller, what kind of socket it is ("a listening socket").
  virtual LineHandle TakeLineHandle(int handle, std::string& what) = 0;

  // The visit begins: local (the sysop at the keyboard) or remote (a caller
  // on the line), which decides where the console and the screen go when the
  // caller's line is also the standard streams. `minutesLeft` is the time the
  // board gives a remote caller, -1 when it sets no limit; the layer ends the
  // visit when that runs out or the caller stays silent too long.
  virtual void StartVisit(bool localMode, int minutesLeft) = 0;

  // DOS console character output: ANSI sequences written here take effect.
  virtual void ConsoleChar(uint8_t ch) = 0;

  // The local text screen: text in the current attribute; BS, CR and LF move
  // the cursor, escape sequences are not interpreted.
  virtual void ScreenWrite(std::string_view text) = 0;
  // The text attribute: background in the high nibble, foreground low.
  virtual uint8_t TextAttribute() const = 0;
  virtual void SetTextAttribute(uint8_t attribute) = 0;

  // One key from the local keyboard, taken as `read` says: an extended key is
  // its 0, or 0 and then its scan code on the next call. Ends the visit when
  // the keyboard is gone.
  virtual uint8_t KeyboardReadKey(KeyRead read) = 0;
  // A line typed at the keyboard, echoed on the screen, ended by Enter; at
  // most kKeyboardLineLimit characters are taken. Ends the visit when the keyboard is gone.
  virtual std::string KeyboardReadLine() = 0;

  // A failure report for the sysop: written to standard error when the local
  // screen is not standard output, so it is never lost; nothing otherwise.
  virtual void ErrorReport(std::string_view line) = 0;

  // Sends what is buffered for the caller and the local view now: the door
  // is about to wait for something other than a key (another node's change).
  virtual void FlushOutput() {}

  // Whether a remote caller's line has ended (hung up, closed) with no key
  // left unread; never reads a key. Asked while the door waits for another
  // node, when no read would notice the hang-up.
  virtual bool CallerGone() { return false; }

  // The clock, the request to end and the failure notice of this run.
  virtual Environment& Env() = 0;
};

}  // namespace dialbook
