// Terminal key sequences (ANSI and VT: ESC [ ..., ESC O ...) turned into the
// keys a PC keyboard gives: 0 followed by the scan code. Push-fed, one byte
// at a time, with a "nothing arrived for a while" event that tells a lone ESC
// from the start of a sequence.
#pragma once

#include <cstdint>
#include <string>

namespace dialbook {

// How long a started sequence may wait for its next byte before what came is
// taken as typed: an Esc key alone, or Esc then other keys.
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

enum class KeySet {
  kPcKeyboard,   // the sysop's keyboard: every extended key arrives
  kEditingKeys,  // a caller's line: cursor-left and Delete arrive, the rest of
                 // the known keys are consumed and deliver nothing
};

class KeyDecoder {
 public:
  explicit KeyDecoder(KeySet keys) : keys_(keys) {}

  // Appends to `out` whatever `byte` completes: plain bytes as they came, a
  // known key as 0 and its scan code, nothing for a sequence still open.
  void Push(uint8_t byte, std::string& out);
  // Nothing arrived for kEscapeWaitMs: an open sequence is given as typed.
  void Silence(std::string& out);
  // A sequence is open; the reader should wait only kEscapeWaitMs for more.
  bool waiting() const { return state_ != State::kPlain; }

 private:
  enum class State { kPlain, kEscape, kCsi, kSs3, kLinuxFunction };

  void Finish(char final, std::string& out);
  void GiveAsTyped(std::string& out);

  KeySet keys_;
  State state_ = State::kPlain;
  std::string pending_;  // the bytes of the open sequence, as they came
};

}  // namespace dialbook
