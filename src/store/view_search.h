// View for an installation that asks for search ([view] search = yes in
// Dialbook.ini): the same pages of 40 names and the same questions, with a
// line above the names saying what is shown, the installation's View art
// below the question, and three more answers there: "/" or "S" asks for a
// search, "O" turns to the next order.
#pragma once

#include "doorio/door_context.h"
#include "doorio/platform.h"
#include "listings/listing_record.h"

namespace dialbook {

// `working` is the door's one working listing; the chosen board is read into it.
void SearchAndView(Platform& platform, const DoorContext& context, const DoorConfig& config,
                   ListingRecord& working);

}  // namespace dialbook
