// The full bulletin: the ANSI header, then a six-line block for every listing
// of every user, rewritten after each change for the host board to show.
#pragma once

#include "doorio/door_context.h"
#include "doorio/platform.h"
#include "store/listing_record.h"

namespace dialbook {

// Writes the file at `fullBulletinPath` as a new file that takes the place of
// the old one only when complete, so a caller of the board never reads half
// of it. Every file operation is checked. Reads every listing into `working`.
void WriteFullBulletin(Platform& platform, const DoorConfig& config, ListingRecord& working);

}  // namespace dialbook
