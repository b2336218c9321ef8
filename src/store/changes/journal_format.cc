/*
 * Turns journal records into bytes and reads them back, telling a torn tail from damage. The
 * encoder puts a length and a checksum before a body of type and payload. The parser walks the
 * same layout from the front and stops at the first record that does not hold together, keeping
 * the whole ones before it.
 */
#include "store/changes/journal_format.h"

#include <algorithm>
#include <array>

namespace dialbook {
namespace {

constexpr std::size_t kHeader = 9;  // length, checksum, type

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t value = n;
    for (int bit = 0; bit < 8; ++bit) value = (value >> 1) ^ (value & 1 ? 0x82F63B78u : 0);
    table[n] = value;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

void PutWord(std::string& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

uint32_t GetWord(std::string_view bytes) {
  uint32_t value = 0;
  // Where char is signed, a byte of 0x80 or more would sign-extend without the cast and overwrite
  // the higher bytes already gathered.
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

// Relies on the enum's values running without gaps; a type added after kImportRanges reads as
// damage until this bound moves.
bool KnownType(uint8_t type) {
  return type >= static_cast<uint8_t>(JournalRecordType::kBegin) &&
         type <= static_cast<uint8_t>(JournalRecordType::kImportRanges);
}

bool AllZero(std::string_view bytes) { return bytes.find_first_not_of('\0') == std::string::npos; }

}  // namespace

// Without an LF, `rest` stays as it was; "7\n9\n" yields "7" and leaves "9\n".
std::optional<std::string_view> PayloadLine(std::string_view& rest) {
  const std::size_t end = rest.find('\n');
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view line = rest.substr(0, end);
  rest.remove_prefix(end + 1);
  return line;
}

uint32_t Crc32c(std::string_view bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (char ch : bytes) crc = kCrcTable[(crc ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

std::string EncodeJournalRecord(JournalRecordType type, std::string_view payload) {
  std::string body(1, static_cast<char>(type));
  body += payload;
  std::string out;
  PutWord(out, static_cast<uint32_t>(payload.size()));
  PutWord(out, Crc32c(body));
  return out + body;
}

JournalContents ParseJournal(std::string_view bytes) {
  JournalContents contents;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::string_view rest = bytes.substr(at);
    if (AllZero(rest)) {
      contents.tornTail = true;  // space the file system gave, never written
      break;
    }
    if (rest.size() < kHeader) {
      contents.tornTail = true;
      break;
    }
    const uint32_t length = GetWord(rest);
    // A record cut short that the file system filled out with zeros: its
    // last bytes, and everything after it, are zero.
    const std::size_t lastByte = rest.find_last_not_of('\0');
    // With length 20 the record spans 29 bytes; if 40 remain and the last non-zero one is at index
    // 15, 16 < 29 marks it zero-filled. A sound payload may end in zeros too, so this counts only
    // once another test has failed.
    const bool zeroFilled = lastByte + 1 < std::min<std::size_t>(rest.size(), kHeader + length);
    // A record that does not hold together: cut short and zero-filled it is
    // a torn tail, otherwise damage.
    const auto unsound = [&] {
      if (zeroFilled) {
        contents.tornTail = true;
      } else {
        contents.damage = "record " + std::to_string(contents.records.size() + 1) +
                          " (at byte " + std::to_string(at) + ") is damaged";
      }
    };
    // Must come before the test against the bytes left, which would take an absurd length for a
    // torn tail.
    if (length > kMaxJournalPayload) {
      unsound();
      break;
    }
    if (length > rest.size() - kHeader) {
      contents.tornTail = true;
      break;
    }
    // Starts at the type byte, since the checksum covers type and payload but not the length.
    const std::string_view body = rest.substr(8, 1 + length);
    if (Crc32c(body) != GetWord(rest.substr(4)) || !KnownType(static_cast<uint8_t>(body[0]))) {
      unsound();
      break;
    }
    contents.records.push_back(
        {static_cast<JournalRecordType>(body[0]), std::string(body.substr(1))});
    at += kHeader + length;
  }
  return contents;
}

}  // namespace dialbook
