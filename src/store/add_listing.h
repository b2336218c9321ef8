// Add: the caller fills in the form for a new board, confirms it, and it is
// stored as the caller's next listing, counted in the index.
#pragma once

#include "doorio/door_context.h"
#include "doorio/platform.h"
#include "listings/listing_record.h"

namespace dialbook {

void AddListing(Platform& platform, const DoorContext& context, const DoorConfig& config,
                ListingRecord& working);

// Why this caller cannot add, or "" when they can: a record number that is not
// a plain number from 0 to 32767 cannot name listing files, and an empty or
// "~~~~" name cannot stand in the index.
std::string AddRefusal(const DoorContext& context);

}  // namespace dialbook
