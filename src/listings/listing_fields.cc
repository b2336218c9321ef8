/*
 * Checks, stores and reads back listing fields through one table that ties each name to a kind, a
 * length and a member of ListingRecord. FieldProblem chooses the check by kind. Telnet and ssh
 * values go to AddressProblem, which splits off the port and has host and port checked apart;
 * WebProblem cuts the host part out of the URL and then takes the same path. Each check returns
 * its complaint as text, with "" for a pass. SetField checks nothing, so a value must go through
 * FieldProblem first.
 */
#include "listings/listing_fields.h"

#include <vector>

namespace dialbook {
namespace {

// A flag row has nullptr for the text member and names its char member after it; the other rows
// leave the flag pointer null. SetField and FieldValue pick the pointer by kind alone, so a row
// whose kind and pointer disagree would go through a null member pointer.
constexpr ListingField kFields[] = {
    {"boardName", FieldKind::kText, 30, &ListingRecord::boardName},
    {"sysopName", FieldKind::kText, 28, &ListingRecord::sysopName},
    {"areaCode", FieldKind::kText, 3, &ListingRecord::areaCode},
    {"phoneNumber", FieldKind::kPhone, 8, &ListingRecord::phoneNumber},
    {"hours", FieldKind::kText, 18, &ListingRecord::hours},
    {"location", FieldKind::kText, 30, &ListingRecord::location},
    {"modemInfo", FieldKind::kText, 14, &ListingRecord::modemInfo},
    {"hasDoors", FieldKind::kFlag, 1, nullptr, &ListingRecord::hasDoors},
    {"hasFiles", FieldKind::kFlag, 1, nullptr, &ListingRecord::hasFiles},
    {"hasCdRom", FieldKind::kFlag, 1, nullptr, &ListingRecord::hasCdRom},
    {"hasFidoNet", FieldKind::kFlag, 1, nullptr, &ListingRecord::hasFidoNet},
    {"isFree", FieldKind::kFlag, 1, nullptr, &ListingRecord::isFree},
    {"description1", FieldKind::kText, 47, &ListingRecord::description1},
    {"description2", FieldKind::kText, 47, &ListingRecord::description2},
    {"telnet", FieldKind::kTelnet, kMaxAddressLength, &ListingRecord::telnet},
    {"ssh", FieldKind::kSsh, kMaxAddressLength, &ListingRecord::ssh},
    {"web", FieldKind::kWeb, kMaxWebLength, &ListingRecord::web},
    {"software", FieldKind::kText, kMaxSoftwareLength, &ListingRecord::software},
};

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }
bool IsHex(char ch) { return IsDigit(ch) || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F'); }
bool IsLetter(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }

std::string TooLong(std::string_view what, std::size_t size, std::size_t most) {
  return std::string(what) + " is " + std::to_string(size) + " characters; at most " +
         std::to_string(most);
}

// A character that would break a listing file's line or the screen.
bool HasControl(std::string_view text) {
  for (char ch : text) {
    // Where char is signed, CP437 bytes from 0x80 up are negative and would pass for control
    // characters without this cast.
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

// Returns at least one part, and keeps empty ones: "a..b" gives "a", "" and "b", and "" gives a
// single empty part. Callers rely on this to refuse doubled, leading or trailing separators. The
// parts are views into `text`.
std::vector<std::string_view> Split(std::string_view text, char at) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t stop = text.find(at);
    parts.push_back(text.substr(0, stop));
    if (stop == std::string_view::npos) return parts;
    text.remove_prefix(stop + 1);
  }
}

bool IsIpv4(std::string_view text) {
  const std::vector<std::string_view> parts = Split(text, '.');
  if (parts.size() != 4) return false;
  for (std::string_view part : parts) {
    // Three digits at most keep the value to 999, so the sum below cannot overflow.
    if (part.empty() || part.size() > 3) return false;
    int value = 0;
    for (char ch : part) {
      if (!IsDigit(ch)) return false;
      value = value * 10 + (ch - '0');
    }
    // A lone "0" is fine, but "01" is refused, as some readers take a leading zero for octal.
    if (value > 255 || (part.size() > 1 && part[0] == '0')) return false;
  }
  return true;
}

// Eight groups of 1 to 4 hex digits, "::" once for a run of zero groups, the
// last two groups perhaps written as an IPv4 address.
bool IsIpv6(std::string_view text) {
  const std::size_t gap = text.find("::");
  // Searching from gap + 1 rather than gap + 2 also catches ":::", where the second pair overlaps
  // the first.
  if (gap != std::string_view::npos && text.find("::", gap + 1) != std::string_view::npos) {
    return false;
  }
  // Adds the 16-bit groups of one side of the "::" to `count`. An empty side is valid and adds
  // none, which lets "::1" and "::" through. Only the very end of the address may be dotted, so
  // `last` is false for the part before the gap.
  const auto groups = [](std::string_view part, bool last, int& count) {
    if (part.empty()) return true;
    const std::vector<std::string_view> pieces = Split(part, ':');
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      const std::string_view piece = pieces[i];
      if (last && i + 1 == pieces.size() && piece.find('.') != std::string_view::npos) {
        if (!IsIpv4(piece)) return false;
        // An IPv4 tail is 32 bits, the room of two groups.
        count += 2;
        continue;
      }
      if (piece.empty() || piece.size() > 4) return false;
      for (char ch : piece) {
        if (!IsHex(ch)) return false;
      }
      ++count;
    }
    return true;
  };
  int count = 0;
  // Without "::" all eight groups must be written. With it at most seven may be, since the gap
  // stands for at least one: "2001:db8::1" counts 2 + 1 = 3.
  if (gap == std::string_view::npos) return groups(text, true, count) && count == 8;
  return groups(text.substr(0, gap), false, count) && groups(text.substr(gap + 2), true, count) &&
         count <= 7;
}

std::string PortProblem(std::string_view port) {
  // Five digits at most keep the value to 99999, which fits any long. Leading zeros pass, so
  // "00080" is port 80.
  if (port.empty() || port.size() > 5) return "the port must be a number from 1 to 65535";
  long value = 0;
  for (char ch : port) {
    if (!IsDigit(ch)) return "the port must be a number from 1 to 65535";
    value = value * 10 + (ch - '0');
  }
  if (value < 1 || value > 65535) return "port " + std::string(port) + " is not from 1 to 65535";
  return "";
}

// host[:port] split; false when a bracket is not closed.
bool SplitAddress(std::string_view address, std::string_view& host, std::string_view& port,
                  bool& hasPort) {
  // `port` is set only when hasPort becomes true. "host:" does set it, with an empty port, which
  // PortProblem then refuses; a plain "host" has no port to check.
  hasPort = false;
  if (!address.empty() && address[0] == '[') {
    const std::size_t close = address.find(']');
    if (close == std::string_view::npos) return false;
    // The host keeps its brackets, by which HostProblem knows it for an IPv6 address.
    host = address.substr(0, close + 1);
    std::string_view rest = address.substr(close + 1);
    if (rest.empty()) return true;
    if (rest[0] != ':') return false;
    port = rest.substr(1);
    hasPort = true;
    return true;
  }
  // With no colon at all, npos + 1 wraps to 0, the second search finds nothing either, and the
  // whole address is the host.
  std::size_t colon = address.find(':');
  // An IPv6 address without its brackets: the host, to be told so.
  if (address.find(':', colon + 1) != std::string_view::npos) colon = std::string_view::npos;
  host = address.substr(0, colon);
  if (colon != std::string_view::npos) {
    port = address.substr(colon + 1);
    hasPort = true;
  }
  return true;
}

std::string CheckText(const ListingField& field, std::string_view value) {
  if (HasControl(value)) return "holds a control character";
  if (value.size() > field.length) return TooLong("it", value.size(), field.length);
  return "";
}

}  // namespace

std::span<const ListingField> ListingFields() { return kFields; }

// Names are matched exactly, case included. The pointer leads into the static table, so it stays
// valid and is not the caller's to free.
const ListingField* FindListingField(std::string_view name) {
  for (const ListingField& field : kFields) {
    if (field.name == name) return &field;
  }
  return nullptr;
}

std::string HostProblem(std::string_view host) {
  if (host.empty()) return "no host is given";
  if (host.size() > kMaxHostLength) return TooLong("the host", host.size(), kMaxHostLength);
  if (host[0] == '[') {
    // For "[" alone the test of the last character fails first, so size() - 2 is not computed
    // below zero; the message guards the same case itself.
    if (host.back() != ']' || !IsIpv6(host.substr(1, host.size() - 2))) {
      return "[" + std::string(host.substr(1, host.size() > 1 ? host.size() - 2 : 0)) +
             "] is not an IPv6 address";
    }
    return "";
  }
  // SplitAddress passes an address with several colons on whole, so a bare IPv6 address ends here
  // with advice on how to write it.
  if (host.find(':') != std::string_view::npos) {
    return "an IPv6 address is written in brackets, [2001:db8::1]";
  }
  if (host.find_first_not_of("0123456789.") == std::string_view::npos) {
    return IsIpv4(host) ? "" : std::string(host) + " is not an IPv4 address";
  }
  for (std::string_view label : Split(host, '.')) {
    // This also refuses a trailing dot, as in "example.org.", and makes front() and back() below
    // valid calls.
    if (label.empty()) return "a host name has no empty part between dots";
    if (label.size() > 63) return "a part of a host name is at most 63 characters";
    for (char ch : label) {
      if (!IsLetter(ch) && !IsDigit(ch) && ch != '-') {
        return "a host name holds letters, digits, \"-\" and dots only";
      }
    }
    if (label.front() == '-' || label.back() == '-') {
      return "a part of a host name neither begins nor ends with \"-\"";
    }
  }
  return "";
}

std::string AddressProblem(std::string_view address) {
  if (address.size() > kMaxAddressLength) {
    return TooLong("it", address.size(), kMaxAddressLength);
  }
  std::string_view host, port;
  bool hasPort = false;
  if (!SplitAddress(address, host, port, hasPort)) {
    return "write host or host:port, an IPv6 address as [2001:db8::1]:port";
  }
  // The host is judged before the port, so when both are wrong only the host is reported.
  if (std::string problem = HostProblem(host); !problem.empty()) return problem;
  return hasPort ? PortProblem(port) : "";
}

std::string WebProblem(std::string_view url) {
  if (url.size() > kMaxWebLength) return TooLong("it", url.size(), kMaxWebLength);
  std::string lower(url.substr(0, 8));
  for (char& ch : lower) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
  std::size_t start;
  if (lower.rfind("http://", 0) == 0) start = 7;
  else if (lower.rfind("https://", 0) == 0) start = 8;
  else return "a web address begins with http:// or https://";
  // Stricter than HasControl: the space and all bytes from 0x7F up are refused too, anywhere in
  // the URL.
  for (char ch : url) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte <= 0x20 || byte >= 0x7F || ch == '"' || ch == '<' || ch == '>' || ch == '\\') {
      return "a web address holds no spaces, quotes, <, >, \\ or characters beyond ASCII";
    }
  }
  const std::string_view rest = url.substr(start);
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.find('@') != std::string_view::npos) return "a web address holds no user name";
  std::string_view host, port;
  bool hasPort = false;
  if (!SplitAddress(authority, host, port, hasPort)) return "the web address's host is not closed by ]";
  if (std::string problem = HostProblem(host); !problem.empty()) return problem;
  return hasPort ? PortProblem(port) : "";
}

std::string FieldProblem(const ListingField& field, std::string_view value) {
  switch (field.kind) {
    case FieldKind::kText:
      return CheckText(field, value);
    case FieldKind::kPhone: {
      if (value.empty()) return "";
      if (HasControl(value)) return "holds a control character";
      const std::size_t dash = value.find('-');
      // For "555-1234" the dash is at 3 and 8 - 3 - 1 = 4 characters follow, the most allowed.
      // Either side may be shorter or empty, and the characters need not be digits.
      if (dash == std::string_view::npos || dash > 3 || value.size() - dash - 1 > 4) {
        return "write it as the form does: up to 3 characters, \"-\", up to 4";
      }
      return "";
    }
    // An empty flag is refused, unlike an empty value of the other kinds.
    case FieldKind::kFlag:
      if (value == "Y" || value == "N" || value == "y" || value == "n") return "";
      return "must be Y or N";
    case FieldKind::kTelnet:
    case FieldKind::kSsh:
      if (value.empty()) return "";
      if (HasControl(value)) return "holds a control character";
      return AddressProblem(value);
    case FieldKind::kWeb:
      return value.empty() ? "" : WebProblem(value);
  }
  return "";
}

std::string FieldProblemLine(const ListingField& field, std::string_view value) {
  const std::string problem = FieldProblem(field, value);
  return problem.empty() ? "" : std::string(field.name) + ": " + problem;
}

void SetField(const ListingField& field, ListingRecord& record, std::string_view value) {
  if (field.kind == FieldKind::kFlag) {
    // Anything but "y" or "Y" is stored as N, even a value that FieldProblem would refuse.
    record.*field.flag = value == "y" || value == "Y" ? 'Y' : 'N';
    return;
  }
  record.*field.text = std::string(value);
}

std::string FieldValue(const ListingField& field, const ListingRecord& record) {
  if (field.kind == FieldKind::kFlag) return IsSet(record.*field.flag) ? "Y" : "N";
  return record.*field.text;
}

}  // namespace dialbook
