// The whole way from a line's bytes to the keys the door reads: telnet,
// UTF-8, Enter folding, DEL as BS and the key decoder. The first input byte
// picks the pipeline (a caller with or without telnet and UTF-8, or the
// sysop's keyboard on a terminal or a pipe) and where silences fall; the rest
// are the bytes. Checked: no more keys than bytes; nothing held after a
// silence; a caller's keys never hold DEL; a plain caller's keys are those
// of the key decoder fed the bytes with Enter folded and DEL made BS; a
// keyboard on a pipe passes its bytes as they are; answers owed to the far
// end come only from telnet.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "doorio/decoders/key_pipeline.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dialbook;
  if (size == 0) return 0;
  const uint8_t selector = data[0];
  const int kind = selector & 7;  // 0-3 a caller, 4 keyboard on a terminal, 5+ on a pipe
  const bool caller = kind < 4;
  const bool telnet = caller && (kind & 1) != 0;
  const bool utf8 = caller && (kind & 2) != 0;
  const std::size_t silenceEvery = selector >> 3;  // 0: only at the end
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  KeyPipeline pipeline = caller ? KeyPipeline::ForCaller(telnet, utf8)
                                : KeyPipeline::ForKeyboard(kind == 4);
  std::string keys;
  std::string replies;
  // The plain caller's stages done by hand: a CR's LF or NUL dropped, DEL
  // as BS, then the decoder with the same silences.
  KeyDecoder decoder(KeySet::kEditingKeys);
  std::vector<Key> decoded;
  bool afterCr = false;
  auto take = [&] {
    while (pipeline.hasKey()) keys.push_back(static_cast<char>(pipeline.TakeKey(KeyRead::kHalves)));
    replies += pipeline.TakeReplies();
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<uint8_t>(bytes[i]);
    pipeline.Push(byte);
    take();
    if (!(afterCr && (byte == '\n' || byte == '\0'))) {
      decoder.Push(byte == 0x7F ? 0x08 : byte, decoded);
    }
    afterCr = byte == '\r';
    if (silenceEvery != 0 && (i + 1) % silenceEvery == 0) {
      decoder.Silence(decoded);
      pipeline.Silence();
      take();
      fuzz::Expect(!pipeline.waiting(), "the pipeline still waits after a silence");
    }
  }
  pipeline.Silence();
  take();
  decoder.Silence(decoded);
  std::string expected;
  for (const Key& key : decoded) {
    if (key.extended) expected.push_back('\0');
    expected.push_back(static_cast<char>(key.code));
  }
  fuzz::Expect(!pipeline.waiting(), "the pipeline still waits at the end");
  fuzz::Expect(keys.size() <= bytes.size(), "more keys than bytes");
  if (!telnet) fuzz::ExpectEqual(replies, "", "answers without telnet");
  if (kind >= 5) fuzz::ExpectEqual(keys, bytes, "keyboard on a pipe");
  if (kind == 0) fuzz::ExpectEqual(keys, expected, "plain caller against its stages");
  if (caller) {
    fuzz::Expect(keys.find('\x7f') == std::string::npos, "DEL reached the door");
  }
  return 0;
}
