/*
 * Turns received bytes into a queue of keys. Push sends a byte through the stages the factory
 * switched on, in a fixed order: telnet, UTF-8, Enter folding, DEL to BS, then the key decoder,
 * whose output joins keys_. A pass-through pipeline queues the byte directly. Telnet answers
 * gather in replies_ until TakeReplies hands them over.
 */
#include "doorio/decoders/key_pipeline.h"

#include <utility>

#include "doorio/decoders/cp437.h"

namespace dialbook {

KeyPipeline KeyPipeline::ForCaller(bool telnet, bool utf8) {
  KeyPipeline pipeline;
  if (telnet) pipeline.telnet_.emplace();
  if (utf8) pipeline.utf8_.emplace();
  pipeline.enter_.emplace();
  pipeline.delIsBackspace_ = true;
  pipeline.decoder_.emplace(KeySet::kEditingKeys);
  return pipeline;
}

KeyPipeline KeyPipeline::ForKeyboard(bool terminal) {
  KeyPipeline pipeline;
  pipeline.passThrough_ = !terminal;
  pipeline.utf8_.emplace();
  pipeline.delIsBackspace_ = true;
  pipeline.decoder_.emplace(KeySet::kPcKeyboard);
  return pipeline;
}

void KeyPipeline::Push(uint8_t byte) {
  if (passThrough_) {
    keys_.push_back({byte, false});
    return;
  }
  std::string data;
  if (telnet_) {
    telnet_->Push(byte, data, replies_);
  } else {
    data.push_back(static_cast<char>(byte));
  }
  for (char ch : data) {
    const auto dataByte = static_cast<uint8_t>(ch);
    if (!utf8_) {
      Typed(dataByte);
      continue;
    }
    const Utf8Decoder::Result result = utf8_->Push(dataByte);
    if (!result.complete) continue;
    if (result.character < 0x80) {
      Typed(static_cast<uint8_t>(result.character));
    } else if (const int cp437 = Cp437UpperByte(result.character); cp437 >= 0) {
      Typed(static_cast<uint8_t>(cp437));
    }  // a character CP437 does not have is dropped whole
  }
}

void KeyPipeline::Typed(uint8_t byte) {
  if (enter_ && !enter_->Keep(byte)) return;
  if (delIsBackspace_) byte = BackspaceKey(byte);
  std::vector<Key> out;
  decoder_->Push(byte, out);
  Decoded(out);
}

void KeyPipeline::Decoded(const std::vector<Key>& keys) {
  keys_.insert(keys_.end(), keys.begin(), keys.end());
}

void KeyPipeline::Silence() {
  if (utf8_) utf8_->Silence();
  if (decoder_ && !passThrough_) {
    std::vector<Key> out;
    decoder_->Silence(out);
    Decoded(out);
  }
}

bool KeyPipeline::waiting() const {
  if (passThrough_) return false;
  // decoder_ needs no check here, as both factories fill it.
  return (utf8_ && utf8_->waiting()) || decoder_->waiting();
}

// The queue must not be empty: check hasKey() first. Read in halves, cursor-left gives 0 and stays
// at the front, then gives 4Bh and is popped. A whole read pops it at once and gives 0, even if
// its first half was already taken.
uint8_t KeyPipeline::TakeKey(KeyRead read) {
  const Key key = keys_.front();
  if (key.extended && read == KeyRead::kHalves && !scanCodeNext_) {
    scanCodeNext_ = true;
    return 0;
  }
  keys_.pop_front();
  if (!key.extended) return key.code;
  const bool halfRead = std::exchange(scanCodeNext_, false);
  return read == KeyRead::kHalves && halfRead ? key.code : 0;
}

std::string KeyPipeline::OfferCharacterMode() {
  return telnet_ ? telnet_->OfferCharacterMode() : std::string();
}

std::string KeyPipeline::TakeReplies() {
  std::string replies;
  // The swap leaves replies_ empty, so no answer is handed out twice.
  replies.swap(replies_);
  return replies;
}

}  // namespace dialbook
