// The stages between the bytes a terminal sends and the keys the door reads:
// for a caller, telnet (on a socket), UTF-8 (with --utf8), Enter folding,
// DEL as BS and the editing keys; for the sysop's terminal (UTF-8, as the
// console shows CP437), UTF-8, DEL as BS and the PC key table. Push-fed, with
// no I/O of its own.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "doorio/enter_folding.h"
#include "doorio/key_decoder.h"
#include "doorio/telnet.h"
#include "doorio/utf8.h"

namespace dialbook {

class KeyPipeline {
 public:
  // A caller's line.
  static KeyPipeline ForCaller(bool telnet, bool utf8);
  // The local keyboard. On a terminal, keys arrive as a PC keyboard gives
  // them: a typed "é" as its CP437 byte, as the console shows it; elsewhere
  // (pipes, files, tests) bytes arrive as they are.
  static KeyPipeline ForKeyboard(bool terminal);

  void Push(uint8_t byte);
  // Nothing arrived for kEscapeWaitMs: held bytes are released or dropped.
  void Silence();
  // Some stage holds bytes that only more input or Silence() will release.
  bool waiting() const;

  bool hasKey() const { return !keys_.empty(); }
  uint8_t TakeKey();
  // Answers owed to the far end (telnet), to be sent as they are.
  std::string TakeReplies();

 private:
  KeyPipeline() = default;
  void Decoded(std::string_view bytes);
  void Key(uint8_t byte);

  bool passThrough_ = false;
  std::optional<TelnetFilter> telnet_;
  std::optional<Utf8Decoder> utf8_;
  std::optional<EnterFolding> enter_;
  bool delIsBackspace_ = false;
  std::optional<KeyDecoder> decoder_;
  std::deque<uint8_t> keys_;
  std::string replies_;
};

}  // namespace dialbook
