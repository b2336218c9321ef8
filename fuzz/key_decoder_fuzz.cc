// Terminal key sequences from a caller or the sysop's terminal. The input is
// the bytes as they arrive; a 0xFF byte stands for "nothing arrived for a
// while" (it is no key a terminal sends unescaped, and telnet doubles it).
// Both key sets see the same bytes. Checked: no input gives more keys than
// bytes; a silence leaves no ESC waiting; without ESC the bytes pass as they
// are; a silence matters only right after an ESC (a sequence under way waits
// for its end however long the pause); and the editing keys are the PC keys
// less every extended key but cursor-left and Delete.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "doorio/decoders/key_decoder.h"
#include "fuzz_support.h"

namespace {

using namespace dialbook;

constexpr uint8_t kSilence = 0xFF;

// The keys as the line editor reads them: 0 and the scan code.
std::string Halves(const std::vector<Key>& keys) {
  std::string out;
  for (const Key& key : keys) {
    if (key.extended) out.push_back('\0');
    out.push_back(static_cast<char>(key.code));
  }
  return out;
}

std::string Decode(KeySet keys, std::string_view input) {
  KeyDecoder decoder(keys);
  std::vector<Key> out;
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
  return Halves(out);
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
  // Silences that do not follow an ESC change nothing.
  bool silenceAfterEsc = false;
  for (std::size_t i = 1; i < input.size(); ++i) {
    silenceAfterEsc |= static_cast<uint8_t>(input[i]) == kSilence && input[i - 1] == '\x1b';
  }
  if (!silenceAfterEsc) {
    fuzz::ExpectEqual(pc, Decode(KeySet::kPcKeyboard, bytes), "a silence cut a sequence");
    fuzz::ExpectEqual(editing, Decode(KeySet::kEditingKeys, bytes), "a silence cut a sequence");
  }
  return 0;
}
