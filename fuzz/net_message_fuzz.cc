// The network's messages, as a tosser hands them over. The first input byte
// picks the reading: the rest as a message's text as it came, or as the
// parts of a message the target writes itself (split at NULs: a kind and
// serial byte, an address, then keys and values in turn).
// - Read from any text, a message the door would apply has a DIALBOOK kludge
//   and a CRC of its canonical text; encoded again it reads back the same.
// - A message written from any fields reads back as written, the values
//   with bytes a message line cannot carry (line ends, controls, %,
//   trailing spaces) escaped and unescaped again.
// - A field value escaped holds no control byte and no trailing space, and
//   reads back as itself; FTN addresses read back as they are written.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "listings/ftn_address.h"
#include "network/net_message.h"

namespace {

using namespace dialbook;

bool SameMessage(const NetMessage& a, const NetMessage& b) {
  return a.kind == b.kind && a.origin == b.origin && a.serial == b.serial &&
         a.fields == b.fields && a.signature == b.signature;
}

void CheckValue(const std::string& value) {
  const std::string escaped = EncodeFieldValue(value);
  for (char ch : escaped) {
    const auto byte = static_cast<uint8_t>(ch);
    fuzz::Expect(byte >= 0x20 && byte != 0x7F, "an escaped value holds a control byte");
  }
  fuzz::Expect(escaped.empty() || escaped.back() != ' ', "an escaped value ends in a space");
  const std::optional<std::string> back = DecodeFieldValue(escaped);
  fuzz::Expect(back.has_value() && *back == value, "a value escaped does not read back");
}

// A key as the door writes them: a letter, then letters and digits.
bool KeyWord(std::string_view key) {
  if (key.empty() || !((key[0] >= 'A' && key[0] <= 'Z') || (key[0] >= 'a' && key[0] <= 'z'))) {
    return false;
  }
  for (char ch : key) {
    const bool letter = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
    if (!letter && !(ch >= '0' && ch <= '9')) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

  if ((data[0] & 1) == 0) {
    const ReadMessage read = DecodeNetMessage(rest);
    if (read.problem.empty()) {
      fuzz::Expect(read.isDialbook, "a message without the DIALBOOK kludge was taken");
      const ReadMessage again = DecodeNetMessage(EncodeNetMessage(read.message));
      fuzz::Expect(again.problem.empty(),
                   [&] { return "a message encoded again is refused: " + again.problem; });
      fuzz::Expect(SameMessage(again.message, read.message), "a message encoded again differs");
      fuzz::ExpectEqual(CanonicalText(again.message), CanonicalText(read.message),
                        "canonical text encoded again");
    } else {
      fuzz::Expect(read.problem.find_first_of("\r\n") == std::string::npos, [&] {
        return "a refusal of more than one line: " + fuzz::Escaped(read.problem);
      });
    }
    if (const std::optional<FtnAddress> address = ParseFtnAddress(rest)) {
      const std::optional<FtnAddress> back = ParseFtnAddress(FtnAddressText(*address));
      fuzz::Expect(back.has_value() && *back == *address, "an address written does not read back");
      fuzz::Expect(RemoteOwnerOf(RemoteOwnerName(*address)) == address,
                   "a board's entry name does not name the board");
    }
    return 0;
  }

  // A message from parts.
  std::vector<std::string> parts;
  std::string_view text = rest;
  while (!text.empty() && parts.size() < 64) {
    const std::size_t end = text.find('\0');
    parts.emplace_back(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  if (parts.size() < 2) return 0;
  NetMessage message;
  const uint8_t head = parts[0].empty() ? 0 : static_cast<uint8_t>(parts[0][0]);
  message.kind = static_cast<NetKind>(head % 4);
  message.serial = parts[0].size() > 4 ? static_cast<uint32_t>(static_cast<uint8_t>(parts[0][1])) |
                                             static_cast<uint32_t>(static_cast<uint8_t>(parts[0][2])) << 8 |
                                             static_cast<uint32_t>(static_cast<uint8_t>(parts[0][3])) << 16 |
                                             static_cast<uint32_t>(static_cast<uint8_t>(parts[0][4])) << 24
                                       : head;
  const std::optional<FtnAddress> origin = ParseFtnAddress(parts[1]);
  if (!origin) return 0;
  message.origin = *origin;
  for (std::size_t i = 2; i + 1 < parts.size(); i += 2) {
    if (!KeyWord(parts[i])) continue;
    message.fields.emplace_back(parts[i], parts[i + 1]);
    CheckValue(parts[i + 1]);
  }
  const std::string encoded = EncodeNetMessage(message);
  const ReadMessage read = DecodeNetMessage(encoded);
  fuzz::Expect(read.problem.empty(), [&] {
    return "a message as the door writes it is refused: " + read.problem + "\n" +
           fuzz::Escaped(encoded);
  });
  fuzz::Expect(SameMessage(read.message, message), "a message read back differs from the one written");
  return 0;
}
