#include "store/find_listing.h"

#include <functional>

#include "listings/listing_files.h"

namespace dialbook {
namespace {

// A preferred number outside 1 to count is skipped; a count of 0 gives nothing.
std::optional<int> Find(int count, int preferred, const std::function<bool(int)>& holds) {
  if (preferred >= 1 && preferred <= count && holds(preferred)) return preferred;
  for (int n = 1; n <= count; ++n) {
    if (n != preferred && holds(n)) return n;
  }
  return std::nullopt;
}

}  // namespace

std::optional<int> FindListingByContent(FileSystem& files, const std::string& record, int count, int preferred,
                                        const ListingRecord& listing) {
  return Find(count, preferred, [&](int n) {
    ListingRecord found;
    (void)TryReadListing(files, ListingFileName(record, n), found);  // unreadable: empty
    // A listing read before the store gave ids is the same board once it
    // has one.
    if (listing.id.empty()) found.id.clear();
    return found == listing;
  });
}

}  // namespace dialbook
