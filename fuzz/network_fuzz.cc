// The files of the sharing beside its messages (net_message_fuzz has those),
// from any bytes: the first byte picks the reader, the rest is its input.
//   0: a stored message (*.msg) of the tosser's area. Written again and
//      read, it is a fixed point from the first writing on.
//   1: Origins.dbk. One that reads, written again, reads back the same.
//   2: Dialbook.ini's [network]. Each problem is one line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "network/net_config.h"
#include "network/origins_file.h"
#include "network/stored_message.h"

namespace {

using namespace dialbook;

void Stored(std::string_view bytes) {
  const auto read = DecodeStoredMessage(bytes);
  fuzz::Expect(read.has_value() == (bytes.size() >= kStoredHeaderSize),
               "a stored message is read exactly when it has its header");
  if (!read) return;
  const std::string once = EncodeStoredMessage(*read);
  const auto again = DecodeStoredMessage(once);
  fuzz::Expect(again.has_value(), "a stored message written again does not read");
  fuzz::ExpectEqual(EncodeStoredMessage(*again), once, "a stored message written twice");
}

void Origins(std::string_view bytes) {
  std::string problem;
  const auto read = DecodeOriginsFile(bytes, problem);
  fuzz::Expect(read.has_value() == problem.empty(), "a problem exactly when Origins.dbk fails");
  if (!read) return;
  std::string again;
  const auto back = DecodeOriginsFile(EncodeOriginsFile(*read), again);
  fuzz::ExpectEqual(again, "", "Origins.dbk written again reads with a problem");
  fuzz::Expect(back.has_value() && *back == *read, [&] {
    return "Origins.dbk written again reads as another: " + fuzz::Escaped(bytes);
  });
}

void Config(std::string_view bytes) {
  const NetworkConfig config = ParseNetworkConfig(bytes);
  for (const std::string& line : config.problems) {
    fuzz::Expect(line.find_first_of("\r\n") == std::string::npos, [&] {
      return "a [network] problem of more than one line: " + fuzz::Escaped(line);
    });
  }
  fuzz::Expect(!config.usable() || config.present, "usable without a [network]");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: Stored(bytes); break;
    case 1: Origins(bytes); break;
    default: Config(bytes); break;
  }
  return 0;
}
