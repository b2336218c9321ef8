// The pickers' number answers: any text of up to 255 bytes. ParseNumber
// must agree with a plain reading of the rule: leading spaces, an optional
// sign, decimal digits within 32 bits signed or "$" and hex digits within
// 32 bits, nothing after; then the low 16 bits as a signed value.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "doorio/line_editor.h"
#include "fuzz_support.h"

namespace {

using dialbook::ParsedNumber;

ParsedNumber Expected(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  std::string rest(text.substr(first));
  bool negative = false;
  if (rest[0] == '+' || rest[0] == '-') {
    negative = rest[0] == '-';
    rest.erase(0, 1);
  }
  const bool hex = !rest.empty() && rest[0] == '$';
  if (hex) rest.erase(0, 1);
  const char* digits = hex ? "0123456789abcdefABCDEF" : "0123456789";
  if (rest.empty() || rest.find_first_not_of(digits) != std::string::npos) return {};
  const std::size_t nonZero = rest.find_first_not_of('0');
  rest = nonZero == std::string::npos ? "0" : rest.substr(nonZero);
  // Too many digits for 32 bits either way: no need to convert.
  if (rest.size() > (hex ? 8u : 10u)) return {};
  const unsigned long long magnitude = std::stoull(rest, nullptr, hex ? 16 : 10);
  long long value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
  if (!hex && (value < INT32_MIN || value > INT32_MAX)) return {};
  const auto low = static_cast<uint16_t>(static_cast<unsigned long long>(value) & 0xFFFF);
  return {static_cast<int16_t>(low), true};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 255) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ParsedNumber actual = dialbook::ParseNumber(text);
  const ParsedNumber expected = Expected(text);
  dialbook::fuzz::Expect(actual.ok == expected.ok && actual.value == expected.value, [&] {
    return "ParseNumber(\"" + dialbook::fuzz::Escaped(text) + "\") gave " +
           std::to_string(actual.value) + (actual.ok ? " ok" : " not ok") + ", expected " +
           std::to_string(expected.value) + (expected.ok ? " ok" : " not ok");
  });
  return 0;
}
