// The short bulletin: every listed board on one line with its telephone
// number, under a fixed heading; rewritten right after the full one.
#pragma once

#include <memory>

#include "bulletins/listing_output.h"
#include "doorio/door_context.h"
#include "doorio/platform.h"
#include "listings/listing_record.h"

namespace dialbook {

// Creates the file at `shortBulletinPath` (beside it, put in place when
// complete) and writes the heading. Every file operation is checked.
std::unique_ptr<ListingOutput> OpenShortBulletin(Platform& platform, const DoorConfig& config);

// The short bulletin alone. Reads every listing into `working`.
void WriteShortBulletin(Platform& platform, const DoorConfig& config, ListingRecord& working);

}  // namespace dialbook
