// The short bulletin: every listed board on one line with its telephone
// number, under a fixed heading; rewritten right after the full one.
#pragma once

#include "doorio/door_context.h"
#include "doorio/platform.h"
#include "store/listing_record.h"

namespace dialbook {

// Writes the file at `shortBulletinPath` as a new file that takes the place
// of the old one only when complete. Every file operation is checked. Reads
// every listing into `working`.
void WriteShortBulletin(Platform& platform, const DoorConfig& config, ListingRecord& working);

}  // namespace dialbook
