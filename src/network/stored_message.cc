#include "network/stored_message.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "doorio/file_ops.h"
#include "doorio/file_system.h"

namespace dialbook {
namespace {

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void PutText(std::string& out, std::string_view text, std::size_t width) {
  std::string field(text.substr(0, std::min(text.size(), width - 1)));
  if (const std::size_t nul = field.find('\0'); nul != std::string::npos) field.resize(nul);
  field.resize(width, '\0');
  out += field;
}

void PutWord(std::string& out, uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

std::string GetText(std::string_view bytes, std::size_t at, std::size_t width) {
  const std::string_view field = bytes.substr(at, width);
  return std::string(field.substr(0, std::min(field.find('\0'), field.size())));
}

uint16_t GetWord(std::string_view bytes, std::size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                               static_cast<uint8_t>(bytes[at + 1]) << 8);
}

// The header's words after the four texts, from offset 164.
enum Word { kTimesRead, kDestNode, kOrigNode, kCost, kOrigNet, kDestNet, kDestZone, kOrigZone,
            kDestPoint, kOrigPoint, kReplyTo, kAttribute, kNextReply, kWords };
constexpr std::size_t kWordsAt = 164;

// N for a name "N.msg" (lower case, N a plain number from 1); 0 otherwise.
uint32_t NumberOf(std::string_view name) {
  if (!name.ends_with(".msg") || name.size() < 5 || name.size() > 14 || name[0] == '0') return 0;
  uint64_t value = 0;
  for (char ch : name.substr(0, name.size() - 4)) {
    if (ch < '0' || ch > '9') return 0;
    value = value * 10 + static_cast<uint64_t>(ch - '0');
  }
  return value > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(value);
}


}  // namespace

std::string StoredDateTime(std::time_t when) {
  std::tm utc{};
  gmtime_r(&when, &utc);
  auto two = [](int value) {
    return std::string(1, static_cast<char>('0' + value / 10 % 10)) +
           static_cast<char>('0' + value % 10);
  };
  return two(utc.tm_mday) + " " + kMonths[utc.tm_mon] + " " + two(utc.tm_year % 100) + "  " +
         two(utc.tm_hour) + ":" + two(utc.tm_min) + ":" + two(utc.tm_sec);
}

std::string EncodeStoredMessage(const StoredMessage& message) {
  std::string out;
  PutText(out, message.fromUserName, 36);
  PutText(out, message.toUserName, 36);
  PutText(out, message.subject, 72);
  PutText(out, message.dateTime, 20);
  uint16_t words[kWords] = {};
  words[kDestNode] = message.dest.node;
  words[kOrigNode] = message.orig.node;
  words[kOrigNet] = message.orig.net;
  words[kDestNet] = message.dest.net;
  words[kDestZone] = message.dest.zone;
  words[kOrigZone] = message.orig.zone;
  words[kDestPoint] = message.dest.point;
  words[kOrigPoint] = message.orig.point;
  words[kAttribute] = message.attribute;
  for (uint16_t word : words) PutWord(out, word);
  out += message.text.substr(0, message.text.find('\0'));
  out += '\0';
  return out;
}

std::optional<StoredMessage> DecodeStoredMessage(std::string_view bytes) {
  if (bytes.size() < kStoredHeaderSize) return std::nullopt;
  StoredMessage message;
  message.fromUserName = GetText(bytes, 0, 36);
  message.toUserName = GetText(bytes, 36, 36);
  message.subject = GetText(bytes, 72, 72);
  message.dateTime = GetText(bytes, 144, 20);
  auto word = [&](Word which) { return GetWord(bytes, kWordsAt + 2 * which); };
  message.dest = {word(kDestZone), word(kDestNet), word(kDestNode), word(kDestPoint)};
  message.orig = {word(kOrigZone), word(kOrigNet), word(kOrigNode), word(kOrigPoint)};
  message.attribute = word(kAttribute);
  std::string_view text = bytes.substr(kStoredHeaderSize);
  message.text = std::string(text.substr(0, std::min(text.find('\0'), text.size())));
  return message;
}

int StoredMessageNumbers(FileSystem& files, const std::string& dir,
                         std::vector<uint32_t>& numbers) {
  std::vector<std::string> names;
  if (const int error = files.ListDirectory(dir, names); error != 0) return error;
  numbers.clear();
  for (const std::string& name : names) {
    if (const uint32_t number = NumberOf(name); number != 0) numbers.push_back(number);
  }
  std::sort(numbers.begin(), numbers.end());
  return 0;
}

std::string StoredMessagePath(const std::string& dir, uint32_t number) {
  return dir + "/" + std::to_string(number) + ".msg";
}

int WriteNewStoredMessage(FileSystem& files, const std::string& dir,
                          const StoredMessage& message, uint32_t& number) {
  std::vector<uint32_t> numbers;
  if (const int error = StoredMessageNumbers(files, dir, numbers); error != 0) return error;
  number = std::max<uint32_t>(numbers.empty() ? 1 : numbers.back(), 1) + 1;
  // Not a name the tosser reads; one a killed run left is written over.
  const std::string staged = dir + "/dialbook-new.tmp";
  (void)files.Unlink(staged);  // none there is the usual case
  int fd = -1;
  if (const int error =
          OpenInto(files, fd, staged, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666)) {
    return error;
  }
  int error = WriteAll(files, fd, EncodeStoredMessage(message));
  if (error == 0) error = files.Sync(fd);
  const int closed = files.Close(fd);
  if (error == 0) error = closed;
  const std::string path = StoredMessagePath(dir, number);
  struct stat info;
  if (error == 0 && files.Stat(path, info, false) == 0) error = EEXIST;
  if (error == 0) error = files.Rename(staged, path);
  if (error == 0) error = files.SyncDirectory(dir);
  if (error != 0) (void)files.Unlink(staged);  // the message is written again by the next run
  return error;
}

int ReadStoredMessage(FileSystem& files, const std::string& path, StoredMessage& message,
                      std::size_t limit) {
  InputFile file(files);
  if (const int error = file.Open(path); error != 0) return error;
  std::string bytes;
  char block[16384];
  for (long got; (got = file.Read(block, sizeof block)) != 0;) {
    if (got < 0) return static_cast<int>(-got);
    bytes.append(block, static_cast<std::size_t>(got));
    if (bytes.size() > limit) return EFBIG;
  }
  const auto decoded = DecodeStoredMessage(bytes);
  if (!decoded) return EBADMSG;
  message = *decoded;
  return 0;
}

}  // namespace dialbook
