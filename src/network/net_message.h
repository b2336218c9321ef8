// The messages boards exchange in the directory's echo area, as the text of
// one echomail message each. Written down once here; readers keep to it.
//
//   ^AMSGID: 21:1/101 0000002a      the origin's address, its own serial
//   ^ACHRS: CP437 2
//   ^ADIALBOOK: 1 CHANGE            version 1; CHANGE, DELETE, STATE or RESEND
//   Id: K7Q2M9XA                    the operation's fields, one per line,
//   Version: 3                      "Key: value" ("Key:" when empty)
//   ...
//   ^ADIALBOOK-CRC: 1A2B3C4D        CRC-32 of the canonical text below
//   ^ADIALBOOK-SIG: 9f... (128 hex) Ed25519 signature of the same text
//
// Lines end with CR. In a value, bytes below 20h, 7Fh, "%" and trailing
// spaces are written as %XX (gateways strip trailing blanks). Keys are
// letters and digits. The canonical text is "DIALBOOK 1 KIND\n", "MSGID
// ADDRESS SERIAL\n", then "Key: value\n" for each decoded field in order.
// Tear, Origin, SEEN-BY and PATH lines, other kludges, and anything after a
// tear line are the tosser's and are not read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "listings/ftn_address.h"

namespace dialbook {

// Lower-case hex of `bytes`, and back (nothing for an odd count or a
// character that is not a hex digit).
std::string HexText(std::string_view bytes);
std::optional<std::string> HexBytes(std::string_view hex);

// CRC-32 (the IEEE polynomial, as zlib and PKZIP give it) of `bytes`.
uint32_t Crc32(std::string_view bytes);

enum class NetKind { kChange, kDelete, kState, kResend };

// "CHANGE", "DELETE", "STATE", "RESEND".
const char* NetKindName(NetKind kind);

using NetFields = std::vector<std::pair<std::string, std::string>>;

struct NetMessage {
  NetKind kind = NetKind::kChange;
  FtnAddress origin;
  uint32_t serial = 0;  // the MSGID serial, unique on the origin
  NetFields fields;     // decoded, in order
  std::string signature;  // 64 bytes of Ed25519 signature; "" when unsigned

  // The value of the first field named `key`; nothing when there is none.
  std::optional<std::string> Field(std::string_view key) const;
};

// The bytes the CRC and the signature cover.
std::string CanonicalText(const NetMessage& message);

// The message text, lines ending with CR, the CRC computed here.
std::string EncodeNetMessage(const NetMessage& message);

// A message read back from its text. `problem` says why it is not one the
// door may apply ("" when it is): no DIALBOOK kludge of version 1, a MSGID
// that is not an address and a serial, a bad %XX, a field line that is not
// "Key: value", or a CRC that does not match.
struct ReadMessage {
  NetMessage message;
  bool isDialbook = false;  // a DIALBOOK kludge was there at all
  std::string problem;
};
ReadMessage DecodeNetMessage(std::string_view text);

// %XX escapes for the bytes a value cannot carry as they are.
std::string EncodeFieldValue(std::string_view value);
// The value back; nothing for a "%" without two hex digits after it.
std::optional<std::string> DecodeFieldValue(std::string_view text);

// The largest message text a STATE part may take.
inline constexpr std::size_t kStatePartLimit = 16 * 1024;

// Splits a STATE into parts of at most `limit` bytes of text each: every
// part carries `common` and then "Part: i/n", then as many of `entries` as
// fit, in order. At least one part, even with no entries.
std::vector<NetFields> SplitState(const FtnAddress& origin, const NetFields& common,
                                  const NetFields& entries, std::size_t limit = kStatePartLimit);

}  // namespace dialbook
