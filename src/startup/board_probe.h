// Whether boards still answer: the connections --verify makes to the
// addresses in the listings, many at once but never two to one host at a
// time, each given up after a timeout. A board answers when the TCP
// connection opens; on telnet, also when its first byte comes in time. To a
// telnet board nothing is sent but the refusals a polite client gives the
// options it is offered (DONT to WILL, WONT to DO).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct addrinfo;

namespace dialbook {

struct BoardAddress {
  std::string host;  // a name or an IP address, without brackets
  int port = 0;
  bool telnet = false;  // otherwise SSH
};

// "host", "host:port", "[v6]" or "[v6]:port" with `defaultPort` when none is
// given; nothing for an empty or malformed address.
std::optional<BoardAddress> ParseBoardAddress(std::string_view text, int defaultPort,
                                              bool telnet);

enum class ProbeResult {
  kAnswered,
  kRefused,        // the connection was refused or reset
  kNoConnection,   // it did not open within the timeout
  kNoFirstByte,    // telnet: it opened, but nothing came within the timeout
  kUnresolved,     // the name has no address
  kNameTooSlow,    // the name's addresses did not come within the timeout
  kPrivate,        // its addresses are loopback, private or link-local only
};

// The result as a board's line says it, e.g. "silent (no connection in 10 s)".
std::string ProbeResultText(ProbeResult result, int timeoutSeconds);

// A name's addresses as getaddrinfo looks them up: 0 or its EAI_ code, and
// the list in `found` (freed with freeaddrinfo).
using NameLookupCall = std::function<int(const char* host, const char* port,
                                         const addrinfo* hints, addrinfo** found)>;

struct ProbeSettings {
  int timeoutMs = 10000;    // for the name, the connection, and a telnet board's first byte
  int connections = 32;     // at once
  bool allowPrivate = false;
  // The lookup, getaddrinfo when empty. It runs in a thread of its own, given
  // up after the timeout: a resolver that never answers holds up no board.
  NameLookupCall lookup;
};

// Checks every address and returns the result of each, in their order.
// `progress(done, total)` is called after each one (from the checking
// threads, one call at a time).
std::vector<ProbeResult> ProbeBoards(const std::vector<BoardAddress>& addresses,
                                     const ProbeSettings& settings,
                                     const std::function<void(std::size_t, std::size_t)>& progress);

// Whether an IPv4 or IPv6 address (as `struct sockaddr`) is loopback,
// private, link-local, shared, multicast or unspecified: never one of a
// public board's.
bool IsPrivateAddress(const void* sockaddr);

}  // namespace dialbook
