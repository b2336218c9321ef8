// The name a sysop gives a listing from the shell: "RECORD-N", its file's
// name without "U" and ".BBS" (listing 2 of record 57 is "57-2"). How the
// commands print a listing and how --remove finds the ones it is given.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "listings/listing_record.h"

namespace dialbook {

struct ListingId {
  std::string record;  // plain decimal, as the listing files are named
  int number = 0;      // 1 to the owner's count
};

// "57-2" for listing 2 of the entry whose record line is 57 (or " 57").
std::string ListingIdText(const IndexEntry& owner, int number);

// A sysop's "RECORD-N": a record from 0 to 32767 and a number from 1 to
// 32767, both plain decimal (leading zeros allowed). Nothing otherwise.
std::optional<ListingId> ParseListingId(std::string_view text);

// The ids, each found in the index: its owner's entry (by position), and
// problems (one line each) when an id names no listing or a record that two
// entries share, whose files are not told apart.
struct FoundListing {
  ListingId id;
  std::size_t entry = 0;  // position of the owner's entry in `index`
};
struct FoundListings {
  std::vector<FoundListing> found;  // in the order given, each id once
  std::vector<std::string> problems;
};
FoundListings FindListings(const std::vector<IndexEntry>& index,
                           const std::vector<std::string>& ids);

}  // namespace dialbook
