// UTF-8 from a caller, byte by byte through the door's decoder, against a
// model written from the Unicode standard's table of well-formed sequences:
// each well-formed sequence gives its character, a byte that begins none is
// dropped, and a sequence broken by a byte is dropped without that byte,
// which is read afresh. A 0xFF byte in the input stands for a silence (the
// caller paused), which drops a half-sent character. ValidUtf8 must agree
// with the model, and every character re-encoded reads back as itself.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "doorio/decoders/utf8.h"
#include "fuzz_support.h"

namespace {

using namespace dialbook;

constexpr uint8_t kSilence = 0xFF;  // never a byte of UTF-8

// The length of the sequence `lead` begins and the range of its second
// byte (Table 3-7 of the standard); 0 when it begins none.
int SequenceLength(uint8_t lead, uint8_t& low, uint8_t& high) {
  low = 0x80;
  high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead == 0xE0) low = 0xA0;
  if (lead == 0xED) high = 0x9F;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead == 0xF0) low = 0x90;
  if (lead == 0xF4) high = 0x8F;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

struct Model {
  std::vector<char32_t> characters;
  bool wellFormed = true;  // every byte was part of a whole character
  bool waiting = false;    // the input ended inside a sequence
};

Model Decode(const std::vector<uint8_t>& bytes) {
  Model model;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const uint8_t lead = bytes[i];
    if (lead == kSilence) {
      ++i;
      continue;
    }
    if (lead < 0x80) {
      model.characters.push_back(lead);
      ++i;
      continue;
    }
    uint8_t low;
    uint8_t high;
    const int length = SequenceLength(lead, low, high);
    if (length == 0) {
      model.wellFormed = false;
      ++i;
      continue;
    }
    int taken = 1;
    while (taken < length && i + taken < bytes.size()) {
      const uint8_t next = bytes[i + taken];
      if (next < low || next > high) break;
      low = 0x80;
      high = 0xBF;
      ++taken;
    }
    if (taken == length) {
      char32_t character = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
      for (int k = 1; k < length; ++k) character = (character << 6) | (bytes[i + k] & 0x3F);
      model.characters.push_back(character);
    } else {
      model.wellFormed = false;
      model.waiting = i + taken == bytes.size();
    }
    i += taken;  // the breaking byte, if any, is read afresh
  }
  return model;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  const Model model = Decode(bytes);

  Utf8Decoder decoder;
  std::vector<char32_t> characters;
  for (uint8_t byte : bytes) {
    if (byte == kSilence) {
      decoder.Silence();
      continue;
    }
    const Utf8Decoder::Result result = decoder.Push(byte);
    if (result.complete) characters.push_back(result.character);
  }
  fuzz::Expect(characters == model.characters, [&] {
    return std::to_string(characters.size()) + " characters decoded, the model gives " +
           std::to_string(model.characters.size()) + " (or others)";
  });
  fuzz::Expect(decoder.waiting() == model.waiting, "waiting at the end differs from the model");

  bool hasSilence = false;
  for (uint8_t byte : bytes) hasSilence = hasSilence || byte == kSilence;
  if (!hasSilence) {
    const std::string text(bytes.begin(), bytes.end());
    fuzz::Expect(ValidUtf8(text) == (model.wellFormed && !model.waiting),
                 [&] { return "ValidUtf8 disagrees with the model: " + fuzz::Escaped(text); });
  }
  for (char32_t character : characters) {
    fuzz::Expect(character <= 0x10FFFF && (character < 0xD800 || character > 0xDFFF),
                 "a character outside Unicode's scalar values");
    std::string encoded;
    AppendUtf8(encoded, character);
    Utf8Decoder again;
    Utf8Decoder::Result result;
    for (char ch : encoded) result = again.Push(static_cast<uint8_t>(ch));
    fuzz::Expect(result.complete && result.character == character && ValidUtf8(encoded),
                 "a character re-encoded does not read back");
  }
  return 0;
}
