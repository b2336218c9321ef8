// Telnet from a caller's socket. The first input byte picks where a silence
// falls (0: nowhere); the rest are the bytes as they arrive. Checked: the
// caller's data never grows; every answer is a refusal (IAC WONT or IAC
// DONT and an option) and only a DO or WILL gets one; without IAC the bytes
// pass as they are; after a silence, once no command is open, typed keys
// pass again; and the door's own output encoding comes back through the
// filter as exactly the bytes it encoded, with no answer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "doorio/telnet.h"
#include "fuzz_support.h"

namespace {

using namespace dialbook;

constexpr uint8_t kWont = 252;
constexpr uint8_t kDont = 254;
constexpr uint8_t kWill = 251;
constexpr uint8_t kDo = 253;

std::size_t Count(const std::string& bytes, uint8_t byte) {
  std::size_t count = 0;
  for (char ch : bytes) count += static_cast<uint8_t>(ch) == byte;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::size_t silenceAt = data[0];
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  TelnetFilter filter;
  std::string typed;
  std::string replies;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (silenceAt != 0 && i == silenceAt) filter.Silence();
    filter.Push(static_cast<uint8_t>(bytes[i]), typed, replies);
  }
  fuzz::Expect(typed.size() <= bytes.size(), "more data than bytes");
  if (bytes.find(static_cast<char>(kTelnetIac)) == std::string::npos) {
    fuzz::ExpectEqual(typed, bytes, "bytes without IAC");
  }
  fuzz::Expect(replies.size() % 3 == 0, "an answer that is not three bytes");
  for (std::size_t i = 0; i < replies.size(); i += 3) {
    const auto verb = static_cast<uint8_t>(replies[i + 1]);
    fuzz::Expect(static_cast<uint8_t>(replies[i]) == kTelnetIac && (verb == kWont || verb == kDont),
                 "an answer that is not a refusal: " + fuzz::Escaped(replies.substr(i, 3)));
  }
  // Every refusal answers one DO or WILL of the caller.
  fuzz::Expect(replies.size() / 3 <= Count(bytes, kDo) + Count(bytes, kWill),
               "more answers than requests");

  filter.Silence();
  if (!filter.waiting()) {
    std::string after;
    std::string more;
    for (char ch : std::string("ok\r")) filter.Push(static_cast<uint8_t>(ch), after, more);
    fuzz::ExpectEqual(after, "ok\r", "keys typed after a silence");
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
