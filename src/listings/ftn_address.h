// A board's FTN address, zone:net/node[.point] ("21:1/101", "2:280/464.3"):
// how the network names a board, and with a listing's id, the listing; and
// the index entries that hold other boards' listings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dialbook {

struct FtnAddress {
  uint16_t zone = 0;
  uint16_t net = 0;
  uint16_t node = 0;
  uint16_t point = 0;

  auto operator<=>(const FtnAddress&) const = default;
};

// Each part a plain decimal number from 0 to 65535 (zone at least 1); the
// point is optional and ".0" reads as none. Nothing for anything else.
std::optional<FtnAddress> ParseFtnAddress(std::string_view text);

// "21:1/101", with ".3" only for a point.
std::string FtnAddressText(const FtnAddress& address);

// The name of the index entry that holds another board's listings when the
// directory is shared: "@" and its address ("@21:1/101"). No caller's name
// is one (a caller so named is never given such an entry's listings).
std::string RemoteOwnerName(const FtnAddress& origin);
// The board an entry's name names; nothing for any other name.
std::optional<FtnAddress> RemoteOwnerOf(std::string_view userName);

}  // namespace dialbook
