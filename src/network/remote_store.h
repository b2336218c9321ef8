// Other boards' listings in the store: each board under one index entry of
// its own, named "@" and its address ("@21:1/101"), with a record number
// from the range [network] reserves, so its listing files are ordinary
// ones (U30000-1.BBS) that View, the bulletins and every output show. Each
// such file carries the listing's version in a "Version: N" line. The
// board's own listings are the entries with any other name.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doorio/platform.h"
#include "listings/listing_record.h"
#include "listings/ftn_address.h"

namespace dialbook {

// The version a listing file's "Version:" line gives; 0 when none.
uint64_t ListingVersion(const ListingRecord& record);
void SetListingVersion(ListingRecord& record, uint64_t version);

struct HeldListing {
  ListingRecord record;
  uint64_t version = 0;
  int slot = 0;  // its number among the entry's files; 0 for one not yet stored
};

// One other board's listings as the store holds them.
struct RemoteBoard {
  FtnAddress origin;
  int record = -1;  // -1: no entry yet
  int count = 0;    // files counted by the entry now
  std::map<std::string, HeldListing> listings;  // by id
  bool changed = false;
};

// Every listing of every owner, in index order, with its owner's name and
// file: the board's own listings and every other board's.
struct StoredListing {
  std::string owner;  // the entry's name
  std::string file;
  ListingRecord record;
};
std::vector<StoredListing> ReadAllListings(Platform& platform);

}  // namespace dialbook
