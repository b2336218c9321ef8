// The stages between the bytes a terminal sends and the keys the door reads:
// for a caller, telnet (on a socket), UTF-8 (with --utf8), Enter folding,
// DEL as BS and the editing keys; for the sysop's terminal (UTF-8, as the
// console shows CP437), UTF-8, DEL as BS and the PC key table. Push-fed, with
// no I/O of its own. The one stage after these, the "#" a remote caller types
// never being read, is the door's own: DoorReadKey (door_io.h) drops it above
// the seam, since a FOSSIL line passes every byte.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "doorio/decoders/key_decoder.h"
#include "doorio/platform.h"
#include "doorio/decoders/telnet.h"
#include "doorio/decoders/utf8.h"

namespace dialbook {

// Backspace as the door knows it: most terminals send DEL (7Fh) for the
// Backspace key, and the line editor rubs out on BS (08h).
inline constexpr uint8_t kBackspace = 0x08;
inline constexpr uint8_t kDel = 0x7F;

constexpr uint8_t BackspaceKey(uint8_t byte) { return byte == kDel ? kBackspace : byte; }

// A caller's Enter as one CR: terminals and telnet send it as CR LF or CR
// NUL, and the door's prompts wait for CR alone. One byte at a time.
class EnterFolding {
 public:
  // False for the LF or NUL right after a CR: it is part of that Enter.
  bool Keep(uint8_t byte) {
    const bool afterCr = afterCr_;
    afterCr_ = byte == '\r';
    return !(afterCr && (byte == '\n' || byte == '\0'));
  }

 private:
  bool afterCr_ = false;
};

class KeyPipeline {
 public:
  // A caller's line.
  static KeyPipeline ForCaller(bool telnet, bool utf8);
  // The local keyboard. On a terminal, keys arrive as a PC keyboard gives
  // them: a typed "é" as its CP437 byte, as the console shows it; elsewhere
  // (pipes, files, tests) bytes arrive as they are.
  static KeyPipeline ForKeyboard(bool terminal);

  void Push(uint8_t byte);
  // Nothing arrived for kEscapeWaitMs: a lone ESC is the Esc key, half a
  // UTF-8 character is dropped. A key sequence or telnet command under way
  // is not cut: it waits for its end however long the pause.
  void Silence();
  // Some stage holds bytes that Silence() would release: the reader waits
  // only kEscapeWaitMs for more.
  bool waiting() const;

  bool hasKey() const { return !keys_.empty(); }
  // The next key, or its next half. A raw 0 byte is a key of its own.
  uint8_t TakeKey(KeyRead read);
  // The telnet offer of a door that is first on the connection (nothing
  // without telnet), to be sent as it is.
  std::string OfferCharacterMode();
  // Answers owed to the far end (telnet), to be sent as they are.
  std::string TakeReplies();

 private:
  KeyPipeline() = default;
  void Decoded(const std::vector<Key>& keys);
  void Typed(uint8_t byte);

  bool passThrough_ = false;
  std::optional<TelnetFilter> telnet_;
  std::optional<Utf8Decoder> utf8_;
  std::optional<EnterFolding> enter_;
  bool delIsBackspace_ = false;
  std::optional<KeyDecoder> decoder_;
  std::deque<Key> keys_;
  bool scanCodeNext_ = false;  // the front key's 0 has been read as a half
  std::string replies_;
};

}  // namespace dialbook
