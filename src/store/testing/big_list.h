// The changes of a big list that the journal, crash-state and failed-call
// tests put through: --import of 50,000 listings (25 owners of 2,000, owner
// N under record N, boards "Board 1" to "Board 2000") into an empty list,
// and then --remove of each owner's first 800 (20,000, named as RECORD-N).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "listings/import_file.h"

namespace dialbook {

inline constexpr int kBigOwners = 25;
inline constexpr int kBigEach = 2000;
inline constexpr int kBigRemovedEach = 800;

inline std::vector<ImportedListing> BigImport() {
  std::vector<ImportedListing> listings;
  for (int owner = 1; owner <= kBigOwners; ++owner) {
    for (int n = 1; n <= kBigEach; ++n) {
      ImportedListing listing;
      listing.ownerName = "Owner " + std::to_string(owner);
      listing.ownerRecord = static_cast<int16_t>(owner);
      listing.listing.boardName = "Board " + std::to_string(n);
      listings.push_back(listing);
    }
  }
  return listings;
}

inline std::vector<std::string> BigRemoval() {
  std::vector<std::string> ids;
  for (int owner = 1; owner <= kBigOwners; ++owner) {
    for (int n = 1; n <= kBigRemovedEach; ++n) {
      ids.push_back(std::to_string(owner) + "-" + std::to_string(n));
    }
  }
  return ids;
}

// Users.Idx with every owner counting `each` listings.
inline std::string BigIndex(int each) {
  std::string index;
  for (int owner = 1; owner <= kBigOwners; ++owner) {
    index += "Owner " + std::to_string(owner) + "\r\n" + std::to_string(owner) + "\r\n" +
             std::to_string(each) + "\r\n";
  }
  return index + "~~~~\r\n";
}

}  // namespace dialbook
