// The full bulletin: the ANSI header, then a six-line block for every listing
// of every user, rewritten after each change for the host board to show.
#pragma once

#include <memory>

#include "bulletins/listing_output.h"
#include "doorio/door_context.h"
#include "doorio/platform.h"
#include "listings/listing_record.h"

namespace dialbook {

// Creates the file at `fullBulletinPath` (a new file beside it that takes
// its place only when complete, so a caller of the board never reads half of
// it) and copies the header. Every file operation is checked.
std::unique_ptr<ListingOutput> OpenFullBulletin(Platform& platform, const DoorConfig& config);

// The full bulletin alone. Reads every listing into `working`.
void WriteFullBulletin(Platform& platform, const DoorConfig& config, ListingRecord& working);

}  // namespace dialbook
