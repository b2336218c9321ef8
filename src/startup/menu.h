// The caller's way through the door: the welcome screen, the main menu that
// dispatches to the listing operations, and the goodbye screen.
#pragma once

#include <string>

#include "doorio/door_context.h"
#include "doorio/platform.h"
#include "listings/listing_record.h"

namespace dialbook {

void ShowWelcome(Platform& platform, const DoorContext& context);
// Runs until the caller chooses Q, then shows the goodbye screen. `working`
// is the one listing record that the form, the operations and the bulletins
// share. With a `changeProblem` (this user cannot change the list here) Add,
// Edit and Delete are refused at their key, before any form.
void RunMainMenu(Platform& platform, const DoorContext& context, const DoorConfig& config,
                 ListingRecord& working, const std::string& changeProblem = "");

}  // namespace dialbook
