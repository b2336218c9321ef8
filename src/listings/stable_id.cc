/*
 * Makes, reads and remembers the ids of listings. NewStableId draws random bits, spells the lowest
 * 40 as eight characters and draws again while the set holds the result. StableIdSet packs such
 * ids back into numbers and keeps other text as strings; Add only appends, and the first lookup,
 * Insert or size afterwards sorts. ScopedIdSource swaps the source of bits that the drawing uses.
 */
#include "listings/stable_id.h"

#include <algorithm>
#include <random>

namespace dialbook {
namespace {

// A character's position is its five-bit value, so changing the order would change what each id's
// number is.
constexpr std::string_view kDigits = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

std::function<uint64_t()>& Source() {
  // Never deleted, so it can still be used while other static objects are destroyed. An empty
  // function means the system's random source.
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

// The id's number: its first character the lowest five bits, as NewStableId
// makes them; false for text that is not an id.
bool IdNumber(std::string_view id, uint64_t& number) {
  if (id.size() != kStableIdLength) return false;
  number = 0;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const std::size_t digit = kDigits.find(id[i]);
    if (digit == std::string_view::npos) return false;
    // "10000000" gives 1 and "01000000" gives 32. Different ids give different numbers, so the
    // number can stand for the text.
    number |= static_cast<uint64_t>(digit) << (5 * i);
  }
  return true;
}

std::string NewId(const std::function<bool(const std::string&)>& taken) {
  for (;;) {
    uint64_t bits = RandomBits();
    std::string id(kStableIdLength, '0');
    for (char& ch : id) {
      // Bits 31 | (30 << 35) give "Z000000Y": 31 picks Z first, and after seven shifts 30 picks Y.
      ch = kDigits[bits & 31];
      bits >>= 5;
    }
    if (!taken(id)) return id;
  }
}

}  // namespace

void StableIdSet::Add(std::string_view id) {
  uint64_t number;
  if (IdNumber(id, number)) numbers_.push_back(number);
  else others_.emplace_back(id);
  sorted_ = false;
}

void StableIdSet::Insert(std::string_view id) {
  // The binary search needs sorted vectors; putting the id in its place keeps them so, and sorted_
  // stays true.
  Sort();
  uint64_t number;
  if (IdNumber(id, number)) {
    const auto at = std::lower_bound(numbers_.begin(), numbers_.end(), number);
    if (at == numbers_.end() || *at != number) numbers_.insert(at, number);
  } else {
    const auto at = std::lower_bound(others_.begin(), others_.end(), id);
    if (at == others_.end() || *at != id) others_.emplace(at, id);
  }
}

bool StableIdSet::Contains(std::string_view id) const {
  // May reorder the vectors although the method is const, so threads sharing a set need a lock
  // around it.
  Sort();
  uint64_t number;
  if (IdNumber(id, number)) return std::binary_search(numbers_.begin(), numbers_.end(), number);
  return std::binary_search(others_.begin(), others_.end(), id);
}

void StableIdSet::Sort() const {
  if (sorted_) return;
  std::sort(numbers_.begin(), numbers_.end());
  // unique drops only neighbours that are equal, so it must follow the sort. It is what makes
  // size() count an id added twice once.
  numbers_.erase(std::unique(numbers_.begin(), numbers_.end()), numbers_.end());
  std::sort(others_.begin(), others_.end());
  others_.erase(std::unique(others_.begin(), others_.end()), others_.end());
  sorted_ = true;
}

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
    // Capitals come first, so that "oil2m9xa" also becomes "0112M9XA". A U is left as it is and
    // fails the check below.
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    if (ch == 'I' || ch == 'L') ch = '1';
    if (ch == 'O') ch = '0';
  }
  return IsStableId(id) ? id : "";
}

std::string NewStableId(const StableIdSet& taken) {
  return NewId([&taken](const std::string& id) { return taken.Contains(id); });
}

ScopedIdSource::ScopedIdSource(std::function<uint64_t()> source)
    : previous_(std::move(Source())) {
  Source() = std::move(source);
}

ScopedIdSource::~ScopedIdSource() { Source() = std::move(previous_); }

}  // namespace dialbook
