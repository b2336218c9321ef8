// Terminal key sequences from a caller or the sysop's terminal. The input is
// the bytes as they arrive; a 0xFF byte stands for "nothing arrived for a
// while" (it is no key a terminal sends unescaped, and telnet doubles it).
// Both key sets see the same bytes. Checked: no input gives more keys than
// bytes; a silence leaves nothing held; without ESC the bytes pass as they
// are; a silence cuts the stream in two independent halves; and the
// editing keys are the PC keys less every extended key but cursor-left and
// Delete.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "doorio/key_decoder.h"
#include "fuzz_support.h"

namespace {

using namespace dialbook;

constexpr uint8_t kSilence = 0xFF;

std::string Decode(KeySet keys, std::string_view input) {
  KeyDecoder decoder(keys);
  std::string out;
  for (char ch : input) {
    const auto byte = static_cast<uint8_t>(ch);
    if (byte == kSilence) {
      decoder.Silence(out);
      fuzz::Expect(!decoder.waiting(), "the decoder still waits after a silence");
    } else {
      decoder.Push(byte, out);
    }
  }
  decoder.Silence(out);
  fuzz::Expect(!decoder.waiting(), "the decoder still waits at the end");
  return out;
}

// The PC keys with every extended key but cursor-left and Delete taken out.
// Only sound when the input holds no NUL of its own.
std::string EditingKeysOf(const std::string& pcKeys) {
  std::string out;
  for (std::size_t i = 0; i < pcKeys.size(); ++i) {
    if (pcKeys[i] == '\0' && i + 1 < pcKeys.size()) {
      const auto scan = static_cast<uint8_t>(pcKeys[i + 1]);
      if (scan != kScanLeft && scan != kScanDelete) {
        ++i;
        continue;
      }
    }
    out.push_back(pcKeys[i]);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::string bytes;  // what the terminal sent, silences left out
  for (char ch : input) {
    if (static_cast<uint8_t>(ch) != kSilence) bytes.push_back(ch);
  }

  const std::string pc = Decode(KeySet::kPcKeyboard, input);
  const std::string editing = Decode(KeySet::kEditingKeys, input);
  fuzz::Expect(pc.size() <= bytes.size(), "more PC keys than bytes");
  fuzz::Expect(editing.size() <= pc.size(), "more editing keys than PC keys");
  if (bytes.find('\x1b') == std::string::npos) {
    fuzz::ExpectEqual(pc, bytes, "bytes without ESC, PC keys");
    fuzz::ExpectEqual(editing, bytes, "bytes without ESC, editing keys");
  }
  if (bytes.find('\0') == std::string::npos) {
    fuzz::ExpectEqual(editing, EditingKeysOf(pc), "editing keys against the PC keys");
  }
  const std::size_t silence = input.find(static_cast<char>(kSilence));
  if (silence != std::string::npos) {
    for (KeySet keys : {KeySet::kPcKeyboard, KeySet::kEditingKeys}) {
      const std::string whole = keys == KeySet::kPcKeyboard ? pc : editing;
      const std::string halves =
          Decode(keys, std::string_view(input).substr(0, silence)) +
          Decode(keys, std::string_view(input).substr(silence + 1));
      fuzz::ExpectEqual(whole, halves, "a silence does not cut the stream in two");
    }
  }
  return 0;
}
