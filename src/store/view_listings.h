// View: every caller's boards in pages of 40 names, one of them shown in full.
// Nothing is changed.
#pragma once

#include "doorio/door_context.h"
#include "doorio/platform.h"
#include "listings/listing_record.h"

namespace dialbook {

// `working` is the door's one working listing; the chosen board is read into it.
void ViewListings(Platform& platform, const DoorContext& context, const DoorConfig& config,
                  ListingRecord& working);

// The board in `fileName` on a screen of its own, read into `working`, until
// the caller presses Enter.
void ShowListing(Platform& platform, const DoorContext& context, const std::string& fileName,
                 ListingRecord& working);

}  // namespace dialbook
