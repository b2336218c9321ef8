// A listing's stable id: 8 characters of base 32 (the digits and the capital
// letters without I, L, O and U, so that none is read for another), given
// once at Add and kept in the listing file's "Id:" line for good. On a
// network a listing is named by its origin board's address and this id.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace dialbook {

inline constexpr std::size_t kStableIdLength = 8;

// Whether `text` is an id as the door writes them.
bool IsStableId(std::string_view text);

// An id as a sysop may type it: lower case letters taken as capitals, and
// the letters base 32 leaves out as the digits they look like (I and L as
// 1, O as 0). "" when it still is not one.
std::string TypedStableId(std::string_view text);

// Ids in use, kept flat: each id as the door writes them as its 40-bit
// number in one sorted vector (8 bytes an id, where a set of strings costs
// some 70), any other text (a hand-written "Id:" line) beside them.
class StableIdSet {
 public:
  StableIdSet() = default;
  StableIdSet(std::initializer_list<std::string_view> ids) {
    for (const std::string_view id : ids) Add(id);
  }
  // Adds `id` (not "") without keeping the order: for filling the set.
  void Add(std::string_view id);
  // Adds `id` in its place.
  void Insert(std::string_view id);
  bool Contains(std::string_view id) const;
  std::size_t size() const {
    Sort();
    return numbers_.size() + others_.size();
  }

 private:
  void Sort() const;

  mutable std::vector<uint64_t> numbers_;
  mutable std::vector<std::string> others_;
  mutable bool sorted_ = true;
};

// A new id that `taken` does not hold: every id of the installation's
// listings, and any the network keeps for listings deleted.
std::string NewStableId(const StableIdSet& taken);

// For tests: the 40 random bits each new id is made of come from `source`
// while the object lives.
class ScopedIdSource {
 public:
  explicit ScopedIdSource(std::function<uint64_t()> source);
  ~ScopedIdSource();
  ScopedIdSource(const ScopedIdSource&) = delete;
  ScopedIdSource& operator=(const ScopedIdSource&) = delete;

 private:
  std::function<uint64_t()> previous_;
};

}  // namespace dialbook
