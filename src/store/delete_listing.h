// Delete: the caller picks one of their listings; its file is erased, the
// higher-numbered ones move down by one and the index counts one fewer.
#pragma once

#include "doorio/door_context.h"
#include "doorio/platform.h"
#include "listings/listing_record.h"

namespace dialbook {

void DeleteListing(Platform& platform, const DoorContext& context, const DoorConfig& config,
                   ListingRecord& working);

}  // namespace dialbook
