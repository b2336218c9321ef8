// A listing's stable id: 8 characters of base 32 (the digits and the capital
// letters without I, L, O and U, so that none is read for another), given
// once at Add and kept in the listing file's "Id:" line for good. On a
// network a listing is named by its origin board's address and this id.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace dialbook {

inline constexpr std::size_t kStableIdLength = 8;

// Whether `text` is an id as the door writes them.
bool IsStableId(std::string_view text);

// An id as a sysop may type it: lower case letters taken as capitals, and
// the letters base 32 leaves out as the digits they look like (I and L as
// 1, O as 0). "" when it still is not one.
std::string TypedStableId(std::string_view text);

// A new id that `taken` does not hold: every id of the installation's
// listings, and any the network keeps for listings deleted.
std::string NewStableId(const std::set<std::string>& taken);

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
