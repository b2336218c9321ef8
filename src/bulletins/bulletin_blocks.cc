/*
 * Walks the index and hands each listing's record to the outputs in the order given.
 */
#include "bulletins/bulletin_blocks.h"

#include "listings/listing_files.h"
#include "listings/user_index.h"

namespace dialbook {

void WalkListings(Platform& platform, ListingRecord& working,
                  const std::vector<ListingOutput*>& outputs,
                  const std::function<bool(const ListingRecord&)>& hidden) {
  IndexScanner index(Checked(platform));
  IndexEntry entry;
  while (index.Next(entry)) {
    for (int n = 1; n <= entry.listingCount; ++n) {
      ReadListing(platform, ListingFileName(RecordNumberText(entry), n), working);
      // The file is read before `hidden` can judge it, so `working` ends up holding the last
      // listing read, hidden or not.
      if (hidden && hidden(working)) continue;
      for (ListingOutput* output : outputs) output->Listing(entry, n, working);
    }
  }
}

}  // namespace dialbook
