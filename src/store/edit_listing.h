// Edit: the caller picks one of the listings added under their own name,
// changes any of the form's eight items, and the listing is saved in place.
#pragma once

#include "doorio/door_context.h"
#include "doorio/platform.h"
#include "listings/listing_record.h"

namespace dialbook {

void EditListing(Platform& platform, const DoorContext& context, const DoorConfig& config,
                 ListingRecord& working);

}  // namespace dialbook
