// What --import finds already in the directory for each listing of its file:
// the listing of the same stable id (updated when the file's "updated" day
// is later, left alone otherwise), or, for a listing new here, one that it
// duplicates: the same board name, case and blanks aside, and the same
// telnet address or the same telephone. Read from every counted listing
// once, under the change lock.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "doorio/checked.h"
#include "listings/listing_record.h"

namespace dialbook {

struct PresentListing {
  std::string record;  // the listing file's record and number
  int number = 0;
  std::string updated;
};

class ImportMatches {
 public:
  // Reads every listing the index counts.
  explicit ImportMatches(FailurePolicy failures);

  enum class Kind { kNew, kUpdate, kLeft };
  // What `listing` is here. A listing whose id is here a second time in the
  // file is new (the first took the id). `present` is the listing of its id.
  Kind Classify(const ListingRecord& listing, PresentListing& present);
  // Forgets which ids the file has given so far, for a second reading.
  void Restart() { claimed_.clear(); }

  // For a new listing: the listing here it duplicates ("57-2 (id 4K7QZ2MA)"
  // and why), or nothing.
  std::optional<std::string> Duplicates(const ListingRecord& listing) const;

 private:
  struct Known {
    std::string where;  // "57-2"
    std::string id;
    std::string telnet;
    std::string phone;  // area code and number, "" when none
  };
  std::map<std::string, PresentListing> byId_;
  std::multimap<std::string, Known> byBoard_;  // by the board name, case and blanks aside
  std::set<std::string> claimed_;
};

// The ids an import gives its new listings, each as the 40-bit number its
// 8 characters of base 32 spell, in a table at most half full: 16 bytes an
// id at most, where a set of strings costs some 70.
class GivenIds {
 public:
  GivenIds() : slots_(1024, 0) {}
  // False when `id` is there already.
  bool Insert(std::string_view id);
  bool Contains(std::string_view id) const;

 private:
  static uint64_t Packed(std::string_view id);
  std::vector<uint64_t> slots_;  // the packed id + 1, 0 for an empty slot
  std::size_t size_ = 0;
};

// A board name as duplicates are told: ASCII case folded, blanks left out.
std::string BoardKey(std::string_view boardName);
// A telnet address as duplicates are told: the host in lower case, port 23
// written out; "" for none.
std::string TelnetKey(std::string_view telnet);

}  // namespace dialbook
