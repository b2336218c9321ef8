/*
 * Converts addresses between text and numbers, and owner names to and from addresses by way of a
 * leading @. Parsing consumes the view from the left, one part and its stop character at a time,
 * so the parts must be taken in order.
 */
#include "listings/ftn_address.h"

namespace dialbook {
namespace {

// One decimal part up to the stop character (or the end), taken off `rest`.
std::optional<uint16_t> Part(std::string_view& rest, char stop) {
  std::size_t end = stop == '\0' ? rest.size() : rest.find(stop);
  // Five digits at most keep the value within 99999, well inside uint32_t, before the 65535 test;
  // leading zeros count towards the five.
  if (end == std::string_view::npos || end == 0 || end > 5) return std::nullopt;
  uint32_t value = 0;
  for (std::size_t i = 0; i < end; ++i) {
    if (rest[i] < '0' || rest[i] > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(rest[i] - '0');
  }
  if (value > 65535) return std::nullopt;
  rest.remove_prefix(stop == '\0' ? end : end + 1);
  return static_cast<uint16_t>(value);
}

}  // namespace

std::optional<FtnAddress> ParseFtnAddress(std::string_view text) {
  FtnAddress address;
  const auto zone = Part(text, ':');
  const auto net = zone ? Part(text, '/') : std::nullopt;
  // A failed zone leaves net empty too, so this one test covers both.
  if (!net) return std::nullopt;
  // Zone and net are already gone from the text: for "2:280/464.3" only "464.3" is searched.
  const bool hasPoint = text.find('.') != std::string_view::npos;
  const auto node = Part(text, hasPoint ? '.' : '\0');
  if (!node || *zone == 0) return std::nullopt;
  address.zone = *zone;
  address.net = *net;
  address.node = *node;
  if (hasPoint) {
    const auto point = Part(text, '\0');
    if (!point) return std::nullopt;
    address.point = *point;
  }
  if (!text.empty()) return std::nullopt;
  return address;
}

std::string FtnAddressText(const FtnAddress& address) {
  std::string text = std::to_string(address.zone) + ":" + std::to_string(address.net) + "/" +
                     std::to_string(address.node);
  if (address.point != 0) text += "." + std::to_string(address.point);
  return text;
}

std::string RemoteOwnerName(const FtnAddress& origin) { return "@" + FtnAddressText(origin); }

std::optional<FtnAddress> RemoteOwnerOf(std::string_view userName) {
  if (!userName.starts_with('@')) return std::nullopt;
  // The rest must parse as an address, so "@bob", having no colon, gives nothing.
  return ParseFtnAddress(userName.substr(1));
}

}  // namespace dialbook
