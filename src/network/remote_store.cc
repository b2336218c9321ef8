#include "network/remote_store.h"

#include "listings/listing_files.h"
#include "listings/user_index.h"

namespace dialbook {
namespace {

constexpr std::string_view kVersionKey = "Version: ";

}  // namespace

uint64_t ListingVersion(const ListingRecord& record) {
  for (const std::string& line : record.otherLines) {
    if (!line.starts_with(kVersionKey)) continue;
    const std::string digits = line.substr(kVersionKey.size());
    if (digits.empty() || digits.size() > 19 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
      return 0;
    }
    return std::stoull(digits);
  }
  return 0;
}

void SetListingVersion(ListingRecord& record, uint64_t version) {
  std::erase_if(record.otherLines,
                [](const std::string& line) { return line.starts_with(kVersionKey); });
  record.otherLines.push_back(std::string(kVersionKey) + std::to_string(version));
}

std::vector<StoredListing> ReadAllListings(Platform& platform) {
  std::vector<StoredListing> all;
  IndexScanner index(Checked(platform));
  IndexEntry entry;
  while (index.Next(entry)) {
    const std::string files = RecordNumberText(entry);
    for (int n = 1; n <= entry.listingCount; ++n) {
      StoredListing listing;
      listing.owner = entry.userName;
      listing.file = ListingFileName(files, n);
      ReadListing(platform, listing.file, listing.record);
      all.push_back(std::move(listing));
    }
  }
  return all;
}

}  // namespace dialbook
