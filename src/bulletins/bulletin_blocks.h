// The one walk over every listing of every user, in index order, that the
// bulletins and every other output are written from after a change: each
// listing file is read once, into the working record, for all of them.
#pragma once

#include <functional>
#include <vector>

#include "bulletins/listing_output.h"
#include "doorio/platform.h"
#include "listings/listing_record.h"

namespace dialbook {

// For every index entry in file order and each of its listings: reads the
// listing into `working` and hands it to every output, unless `hidden` says
// it is one to leave out. Reading the index and the listings is checked.
void WalkListings(Platform& platform, ListingRecord& working,
                  const std::vector<ListingOutput*>& outputs,
                  const std::function<bool(const ListingRecord&)>& hidden = nullptr);

}  // namespace dialbook
