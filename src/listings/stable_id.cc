#include "listings/stable_id.h"

#include <random>

namespace dialbook {
namespace {

constexpr std::string_view kDigits = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

std::function<uint64_t()>& Source() {
  static auto* source = new std::function<uint64_t()>;
  return *source;
}

// Read from the system's random source each time, never from a generator
// seeded once: two nodes started together, or a forked child, must not
// draw the same ids.
uint64_t RandomBits() {
  if (Source()) return Source()();
  std::random_device device;
  return (static_cast<uint64_t>(device()) << 32) | device();
}

}  // namespace

bool IsStableId(std::string_view text) {
  if (text.size() != kStableIdLength) return false;
  for (char ch : text) {
    if (kDigits.find(ch) == std::string_view::npos) return false;
  }
  return true;
}

std::string TypedStableId(std::string_view text) {
  std::string id(text);
  for (char& ch : id) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    if (ch == 'I' || ch == 'L') ch = '1';
    if (ch == 'O') ch = '0';
  }
  return IsStableId(id) ? id : "";
}

std::string NewStableId(const std::set<std::string>& taken) {
  for (;;) {
    uint64_t bits = RandomBits();
    std::string id(kStableIdLength, '0');
    for (char& ch : id) {
      ch = kDigits[bits & 31];
      bits >>= 5;
    }
    if (taken.count(id) == 0) return id;
  }
}

ScopedIdSource::ScopedIdSource(std::function<uint64_t()> source)
    : previous_(std::move(Source())) {
  Source() = std::move(source);
}

ScopedIdSource::~ScopedIdSource() { Source() = std::move(previous_); }

}  // namespace dialbook
