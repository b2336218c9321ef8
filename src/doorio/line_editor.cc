#include "doorio/line_editor.h"

#include <cstdint>

#include "doorio/door_io.h"
#include "doorio/decoders/key_decoder.h"

namespace dialbook {
namespace {

constexpr uint8_t kBs = 8;
constexpr uint8_t kCr = 13;
constexpr uint8_t kExtendedPrefix = 0xE0;

// The one reader that takes an extended key's two halves: cursor-left and
// Delete rub out.
uint8_t ReadKey(Platform& platform, const DoorContext& context) {
  return DoorReadKey(platform, context, KeyRead::kHalves);
}

// Local echo shows on the sysop's screen only; remote echo goes to the caller
// only, never to the console.
void Echo(Platform& platform, const DoorContext& context, std::string_view text) {
  if (context.localMode) {
    ScreenWrite(platform, text);
  } else {
    for (char ch : text) FossilSend(platform, context.commPort, static_cast<uint8_t>(ch));
  }
}

int HexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

}  // namespace

std::string DoorInputLine(Platform& platform, const DoorContext& context, int maxLen) {
  TypedLine line(static_cast<std::size_t>(maxLen));
  uint8_t lastKey;
  do {
    uint8_t candidate = ReadKey(platform, context);
    lastKey = candidate;
    if (candidate == 0 || candidate == kExtendedPrefix) {
      lastKey = ReadKey(platform, context);
      if (lastKey == kScanLeft || lastKey == kScanDelete) candidate = kBs;
    }
    const bool printable = candidate >= '!' && candidate <= '~';
    if (!printable && candidate != kBs && candidate != ' ') continue;
    if (candidate == kBs) {
      if (line.RubOut()) Echo(platform, context, "\b.\b");  // the field's dot comes back
      continue;
    }
    const char ch = static_cast<char>(candidate);
    Echo(platform, context, std::string_view(&ch, 1));
    line.Add(ch);
  } while (lastKey != kCr && !line.full());
  return line.text();
}

ParsedNumber ParseNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const bool hex = i < text.size() && text[i] == '$';
  if (hex) ++i;
  if (i == text.size()) return {};
  // Decimal values must fit a signed 32-bit number; hex values 32 bits.
  const uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
  uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const int digit = hex ? HexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
    if (digit < 0) return {};
    value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    if (value > limit) return {};
  }
  uint32_t bits = static_cast<uint32_t>(value);
  if (negative) bits = 0u - bits;
  return {static_cast<int16_t>(static_cast<uint16_t>(bits & 0xFFFF)), true};
}

}  // namespace dialbook
