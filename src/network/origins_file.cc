#include "network/origins_file.h"

#include <cerrno>
#include <cstring>

#include "doorio/file_ops.h"
#include "network/net_message.h"
#include "store/changes/replace_steps.h"

namespace dialbook {
namespace {

bool ReadNumber(std::string_view text, uint64_t& value) {
  if (text.empty() || text.size() > 19) return false;
  value = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return false;
    value = value * 10 + static_cast<uint64_t>(ch - '0');
  }
  return true;
}

}  // namespace

OriginState& OriginsFile::Of(const FtnAddress& address) {
  OriginState& state = origins[address];
  state.address = address;
  return state;
}

std::string EncodeOriginsFile(const OriginsFile& file) {
  std::string text;
  for (const auto& [address, state] : file.origins) {
    text += "Origin: " + FtnAddressText(address) + "\r\n";
    if (!state.key.empty()) text += "Key: " + HexText(state.key) + "\r\n";
    text += "Heard: " + std::to_string(state.heard) + "\r\n";
    if (state.record >= 0) text += "Record: " + std::to_string(state.record) + "\r\n";
    if (state.hiddenCount >= 0) text += "Hidden: " + std::to_string(state.hiddenCount) + "\r\n";
    for (const auto& [id, version] : state.gone) {
      text += "Gone: " + id + " " + std::to_string(version) + "\r\n";
    }
    for (const std::string& id : state.ask) text += "Ask: " + id + "\r\n";
    for (uint32_t number : state.pending) text += "Pending: " + std::to_string(number) + "\r\n";
  }
  return text;
}

std::optional<OriginsFile> DecodeOriginsFile(std::string_view bytes, std::string& problem) {
  OriginsFile file;
  OriginState* current = nullptr;
  int number = 0;
  while (!bytes.empty()) {
    ++number;
    std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    const std::size_t colon = line.find(": ");
    const std::string_view key = line.substr(0, colon);
    const std::string_view value = colon == std::string_view::npos ? "" : line.substr(colon + 2);
    auto bad = [&] {
      problem = std::string(kOriginsFileName) + " line " + std::to_string(number) +
                ": not a line of the file";
      return std::nullopt;
    };
    if (key == "Origin") {
      const auto address = ParseFtnAddress(value);
      if (!address) return bad();
      current = &file.Of(*address);
      continue;
    }
    if (current == nullptr) return bad();
    uint64_t n = 0;
    if (key == "Key") {
      const auto raw = HexBytes(value);
      if (!raw || raw->size() != 32) return bad();
      current->key = *raw;
    } else if (key == "Heard") {
      // Unix time in seconds: 18 digits reach far past any clock.
      if (!ReadNumber(value, n) || value.size() > 18) return bad();
      current->heard = static_cast<int64_t>(n);
    } else if (key == "Record" || key == "Hidden") {
      if (!ReadNumber(value, n) || n > 32767) return bad();
      (key == "Record" ? current->record : current->hiddenCount) = static_cast<int>(n);
    } else if (key == "Gone") {
      const std::size_t space = value.find(' ');
      if (space == std::string_view::npos || !ReadNumber(value.substr(space + 1), n)) return bad();
      current->gone[std::string(value.substr(0, space))] = n;
    } else if (key == "Ask") {
      if (value.empty()) return bad();
      current->ask.insert(std::string(value));
    } else if (key == "Pending") {
      if (!ReadNumber(value, n) || n > 0xFFFFFFFFu) return bad();
      current->pending.insert(static_cast<uint32_t>(n));
    } else {
      return bad();
    }
  }
  return file;
}

std::optional<OriginsFile> ReadOriginsFile(FileSystem& files, std::string& problem) {
  InputFile input(files);
  if (const int error = input.Open(kOriginsFileName); error != 0) {
    if (error == ENOENT) return OriginsFile{};
    problem = std::string(kOriginsFileName) + ": cannot be read (" + std::strerror(error) + ")";
    return std::nullopt;
  }
  std::string bytes;
  char block[65536];
  for (long got; (got = input.Read(block, sizeof block)) != 0;) {
    if (got < 0) {
      problem = std::string(kOriginsFileName) + ": cannot be read (" +
                std::strerror(static_cast<int>(-got)) + ")";
      return std::nullopt;
    }
    bytes.append(block, static_cast<std::size_t>(got));
  }
  return DecodeOriginsFile(bytes, problem);
}

}  // namespace dialbook
