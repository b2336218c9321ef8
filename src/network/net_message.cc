#include "network/net_message.h"

#include <array>
#include <cctype>

namespace dialbook {
namespace {

constexpr std::string_view kKludge = "DIALBOOK: ";
constexpr std::string_view kCrcKludge = "DIALBOOK-CRC: ";
constexpr std::string_view kSigKludge = "DIALBOOK-SIG: ";
constexpr std::string_view kMsgidKludge = "MSGID: ";
constexpr const char* kHex = "0123456789ABCDEF";

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

constexpr NetKind kKinds[] = {NetKind::kChange, NetKind::kDelete, NetKind::kState,
                              NetKind::kResend};

std::string Hex32(uint32_t value) {
  std::string text(8, '0');
  for (int i = 7; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = kHex[value & 15];
  return text;
}

int HexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return -1;
}

bool IsKey(std::string_view key) {
  if (key.empty() || !std::isalpha(static_cast<unsigned char>(key[0]))) return false;
  for (char ch : key) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) return false;
  }
  return true;
}

std::string FieldLine(const std::string& key, const std::string& value) {
  const std::string encoded = EncodeFieldValue(value);
  return encoded.empty() ? key + ":" : key + ": " + encoded;
}

std::string MsgidText(const NetMessage& message) {
  // FTS-0009's serial, in the lower case most tossers write.
  std::string serial = Hex32(message.serial);
  for (char& ch : serial) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return FtnAddressText(message.origin) + " " + serial;
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find_first_of("\r\n");
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end);
    if (text.starts_with("\r\n")) text.remove_prefix(2);
    else if (!text.empty()) text.remove_prefix(1);
  }
  return lines;
}

// "21:1/101 0000002a" into the message's origin and serial.
bool ReadMsgid(std::string_view text, NetMessage& message) {
  const std::size_t space = text.find(' ');
  if (space == std::string_view::npos) return false;
  const auto address = ParseFtnAddress(text.substr(0, space));
  const std::string_view serial = text.substr(space + 1);
  if (!address || serial.empty() || serial.size() > 8) return false;
  uint32_t value = 0;
  for (char ch : serial) {
    const int digit = HexDigit(ch);
    if (digit < 0) return false;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  message.origin = *address;
  message.serial = value;
  return true;
}

}  // namespace

std::string HexText(std::string_view bytes) {
  std::string hex;
  for (char ch : bytes) {
    const auto byte = static_cast<uint8_t>(ch);
    hex += static_cast<char>(std::tolower(kHex[byte >> 4]));
    hex += static_cast<char>(std::tolower(kHex[byte & 15]));
  }
  return hex;
}

std::optional<std::string> HexBytes(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexDigit(hex[i]);
    const int low = HexDigit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes += static_cast<char>(high * 16 + low);
  }
  return bytes;
}

uint32_t Crc32(std::string_view bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (char ch : bytes) crc = kCrcTable[(crc ^ static_cast<uint8_t>(ch)) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

const char* NetKindName(NetKind kind) {
  switch (kind) {
    case NetKind::kChange: return "CHANGE";
    case NetKind::kDelete: return "DELETE";
    case NetKind::kState: return "STATE";
    case NetKind::kResend: return "RESEND";
  }
  return "";
}

std::optional<std::string> NetMessage::Field(std::string_view key) const {
  for (const auto& [name, value] : fields) {
    if (name == key) return value;
  }
  return std::nullopt;
}

std::string EncodeFieldValue(std::string_view value) {
  std::size_t keep = value.size();
  while (keep > 0 && value[keep - 1] == ' ') --keep;
  std::string text;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto byte = static_cast<uint8_t>(value[i]);
    if (byte < 0x20 || byte == 0x7F || byte == '%' || i >= keep) {
      text += '%';
      text += kHex[byte >> 4];
      text += kHex[byte & 15];
    } else {
      text += value[i];
    }
  }
  return text;
}

std::optional<std::string> DecodeFieldValue(std::string_view text) {
  std::string value;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      value += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = HexDigit(text[i + 1]);
    const int low = HexDigit(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    value += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return value;
}

std::string CanonicalText(const NetMessage& message) {
  std::string text = std::string("DIALBOOK 1 ") + NetKindName(message.kind) + "\nMSGID " +
                     MsgidText(message) + "\n";
  for (const auto& [key, value] : message.fields) text += key + ": " + value + "\n";
  return text;
}

std::string EncodeNetMessage(const NetMessage& message) {
  std::string text = "\x01" "MSGID: " + MsgidText(message) + "\r";
  text += "\x01" "CHRS: CP437 2\r";
  text += std::string("\x01") + "DIALBOOK: 1 " + NetKindName(message.kind) + "\r";
  for (const auto& [key, value] : message.fields) text += FieldLine(key, value) + "\r";
  text += "\x01" "DIALBOOK-CRC: " + Hex32(Crc32(CanonicalText(message))) + "\r";
  if (!message.signature.empty()) text += "\x01" "DIALBOOK-SIG: " + HexText(message.signature) + "\r";
  return text;
}

ReadMessage DecodeNetMessage(std::string_view text) {
  ReadMessage read;
  NetMessage& message = read.message;
  bool haveMsgid = false;
  bool haveKind = false;
  std::optional<std::string> crc;
  std::string problem;
  auto fault = [&](std::string why) {
    if (problem.empty()) problem = std::move(why);
  };
  for (std::string_view line : Lines(text)) {
    if (line.starts_with("---")) break;  // the tear line: the tosser's from here on
    if (line.starts_with("\x01")) {
      line.remove_prefix(1);
      if (line.starts_with(kKludge)) {
        read.isDialbook = true;
        line.remove_prefix(kKludge.size());
        bool known = false;
        if (line.starts_with("1 ")) {
          for (NetKind kind : kKinds) {
            if (line.substr(2) == NetKindName(kind)) {
              message.kind = kind;
              known = true;
            }
          }
        }
        if (!known) fault("a DIALBOOK kludge this version does not read: " + std::string(line));
        haveKind = known;
      } else if (line.starts_with(kCrcKludge)) {
        crc = std::string(line.substr(kCrcKludge.size()));
      } else if (line.starts_with(kSigKludge)) {
        const auto bytes = HexBytes(line.substr(kSigKludge.size()));
        if (!bytes || bytes->size() != 64) fault("a signature that is not 128 hex digits");
        else message.signature = *bytes;
      } else if (line.starts_with(kMsgidKludge)) {
        haveMsgid = ReadMsgid(line.substr(kMsgidKludge.size()), message);
        if (!haveMsgid) fault("a MSGID that is not an address and a serial");
      }
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !IsKey(line.substr(0, colon))) continue;
    std::string_view value = line.substr(colon + 1);
    if (!value.empty()) {
      if (value[0] != ' ') continue;
      value.remove_prefix(1);
    }
    const auto decoded = DecodeFieldValue(value);
    if (!decoded) {
      fault("field " + std::string(line.substr(0, colon)) + " has a bad %XX");
      continue;
    }
    message.fields.emplace_back(std::string(line.substr(0, colon)), *decoded);
  }
  if (!read.isDialbook) {
    read.problem = "not a Dialbook message (no DIALBOOK kludge)";
    return read;
  }
  if (problem.empty() && !haveKind) problem = "no operation in the DIALBOOK kludge";
  if (problem.empty() && !haveMsgid) problem = "no MSGID";
  if (problem.empty() && !crc) problem = "no CRC";
  if (problem.empty() && *crc != Hex32(Crc32(CanonicalText(message)))) {
    problem = "the CRC does not match the fields";
  }
  read.problem = problem;
  return read;
}

std::vector<NetFields> SplitState(const FtnAddress& origin, const NetFields& common,
                                  const NetFields& entries, std::size_t limit) {
  // The text of a part without its entries, and each entry's line: the part
  // number's digits are given room for the largest count.
  NetMessage probe;
  probe.kind = NetKind::kState;
  probe.origin = origin;
  probe.serial = 0xFFFFFFFFu;
  probe.signature = std::string(64, '\xFF');
  probe.fields = common;
  probe.fields.emplace_back("Part", "99999/99999");
  const std::size_t base = EncodeNetMessage(probe).size();
  std::vector<NetFields> groups(1);
  std::size_t used = base;
  for (const auto& entry : entries) {
    const std::size_t size = FieldLine(entry.first, entry.second).size() + 1;
    if (used + size > limit && !groups.back().empty()) {
      groups.emplace_back();
      used = base;
    }
    groups.back().push_back(entry);
    used += size;
  }
  std::vector<NetFields> parts;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    NetFields part = common;
    part.emplace_back("Part", std::to_string(i + 1) + "/" + std::to_string(groups.size()));
    part.insert(part.end(), groups[i].begin(), groups[i].end());
    parts.push_back(std::move(part));
  }
  return parts;
}

}  // namespace dialbook
