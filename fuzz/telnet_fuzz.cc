// Telnet from a caller's socket. The first input byte says whether the door
// made its own offer first (odd: an inetd-style start); the rest are the
// bytes as they arrive. Checked: the caller's data never grows; every answer
// is IAC, a verb and an option, and there are no more answers than requests;
// an option the door does never gets the same answer twice in a row on one
// side (RFC 1143: no loops, no answer to a confirmation); without IAC the
// bytes pass as they are; once no command is open, typed keys pass again;
// and the door's own output encoding comes back through the filter as
// exactly the bytes it encoded, with no answer.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "doorio/decoders/telnet.h"
#include "fuzz_support.h"

namespace {

using namespace dialbook;

constexpr uint8_t kWill = 251;
constexpr uint8_t kWont = 252;
constexpr uint8_t kDo = 253;
constexpr uint8_t kDont = 254;

std::size_t Count(const std::string& bytes, uint8_t byte) {
  std::size_t count = 0;
  for (char ch : bytes) count += static_cast<uint8_t>(ch) == byte;
  return count;
}

// The options the door agrees to, on its own side (it echoes, suppresses go-ahead
// and sends binary) and on the caller's (binary and go-ahead only: a caller that
// offers to echo is refused each time it asks).
bool DoorDoes(bool doorSide, uint8_t option) {
  return option == 0 || option == 3 || (doorSide && option == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool offered = (data[0] & 1) != 0;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  TelnetFilter filter;
  if (offered) (void)filter.OfferCharacterMode();
  std::string typed;
  std::string replies;
  for (char ch : bytes) filter.Push(static_cast<uint8_t>(ch), typed, replies);
  fuzz::Expect(typed.size() <= bytes.size(), "more data than bytes");
  if (bytes.find(static_cast<char>(kTelnetIac)) == std::string::npos) {
    fuzz::ExpectEqual(typed, bytes, "bytes without IAC");
  }
  fuzz::Expect(replies.size() % 3 == 0, "an answer that is not three bytes");
  std::map<std::pair<bool, uint8_t>, uint8_t> lastAnswer;  // (door's side, option) -> verb
  for (std::size_t i = 0; i < replies.size(); i += 3) {
    const auto verb = static_cast<uint8_t>(replies[i + 1]);
    const auto option = static_cast<uint8_t>(replies[i + 2]);
    fuzz::Expect(static_cast<uint8_t>(replies[i]) == kTelnetIac && verb >= kWill, [&] {
      return "an answer that is no option verb: " + fuzz::Escaped(replies.substr(i, 3));
    });
    const bool doorSide = verb == kWill || verb == kWont;
    if (!DoorDoes(doorSide, option)) continue;  // a refusal is given to each request
    const std::pair<bool, uint8_t> side{doorSide, option};
    const auto last = lastAnswer.find(side);
    fuzz::Expect(last == lastAnswer.end() || last->second != verb, [&] {
      return "the same answer twice in a row: " + fuzz::Escaped(replies.substr(i, 3));
    });
    lastAnswer[side] = verb;
  }
  fuzz::Expect(replies.size() / 3 <= Count(bytes, kDo) + Count(bytes, kWill) +
                                          Count(bytes, kDont) + Count(bytes, kWont),
               "more answers than requests");

  if (!filter.waiting()) {
    std::string after;
    std::string more;
    for (char ch : std::string("ok\r")) filter.Push(static_cast<uint8_t>(ch), after, more);
    fuzz::ExpectEqual(after, "ok\r", "keys typed after the commands");
    fuzz::ExpectEqual(more, "", "answers to plain keys");
  }

  // The door's own output, encoded and read back, is exactly what it sent.
  std::string encoded;
  for (char ch : bytes) AppendTelnetByte(encoded, static_cast<uint8_t>(ch));
  TelnetFilter reader;
  std::string decoded;
  std::string answers;
  for (char ch : encoded) reader.Push(static_cast<uint8_t>(ch), decoded, answers);
  fuzz::ExpectEqual(decoded, bytes, "encoded output read back");
  fuzz::ExpectEqual(answers, "", "answers to encoded output");
  return 0;
}
