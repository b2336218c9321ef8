// Terminal key sequences (ANSI and VT: ESC [ ..., ESC O ...) turned into the
// keys a PC keyboard gives: an extended key with its scan code. Push-fed, one
// byte at a time, with a "nothing arrived for a while" event that tells a
// lone ESC from the start of a sequence.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dialbook {

// How long an ESC may wait for the byte that makes it a sequence before it is
// taken as the Esc key. Once a sequence has begun it waits for its end
// however long that takes: a slow link or a relay may hold its last byte.
inline constexpr int kEscapeWaitMs = 50;

// PC scan codes of the extended keys.
inline constexpr uint8_t kScanF1 = 0x3B;
inline constexpr uint8_t kScanF10 = 0x44;
inline constexpr uint8_t kScanHome = 0x47;
inline constexpr uint8_t kScanUp = 0x48;
inline constexpr uint8_t kScanPageUp = 0x49;
inline constexpr uint8_t kScanLeft = 0x4B;
inline constexpr uint8_t kScanRight = 0x4D;
inline constexpr uint8_t kScanEnd = 0x4F;
inline constexpr uint8_t kScanDown = 0x50;
inline constexpr uint8_t kScanPageDown = 0x51;
inline constexpr uint8_t kScanInsert = 0x52;
inline constexpr uint8_t kScanDelete = 0x53;
inline constexpr uint8_t kScanF11 = 0x85;
inline constexpr uint8_t kScanF12 = 0x86;

// One key: a byte as typed, or an extended key (the PC's 0 and scan code).
struct Key {
  uint8_t code = 0;       // the byte, or the scan code of an extended key
  bool extended = false;
};

enum class KeySet {
  kPcKeyboard,   // the sysop's keyboard: every extended key arrives
  kEditingKeys,  // a caller's line: cursor-left and Delete arrive, the rest of
                 // the known keys are consumed and deliver nothing
};

class KeyDecoder {
 public:
  explicit KeyDecoder(KeySet keys) : keys_(keys) {}

  // Appends to `out` whatever `byte` completes: plain bytes as they came, a
  // known key as an extended key, nothing for a sequence still open or one
  // that is no key.
  void Push(uint8_t byte, std::vector<Key>& out);
  // Nothing arrived for kEscapeWaitMs: a lone ESC is the Esc key.
  void Silence(std::vector<Key>& out);
  // An ESC waits to be told from a sequence; the reader should wait only
  // kEscapeWaitMs for more.
  bool waiting() const { return state_ == State::kEscape; }

 private:
  enum class State { kPlain, kEscape, kCsi, kSs3, kLinuxFunction, kMouse };

  void Finish(char final, std::vector<Key>& out);
  void Keep(uint8_t byte);
  void Drop();

  KeySet keys_;
  State state_ = State::kPlain;
  std::string kept_;             // the open sequence's first bytes, enough to tell its key
  int mouseBytesLeft_ = 0;       // of an X10 mouse report: button, column, row
};

}  // namespace dialbook
