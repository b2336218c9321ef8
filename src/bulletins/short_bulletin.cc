/*
 * Opens the short bulletin with its own line writer and listings per page, for the shared pass or
 * for a walk of its own.
 */
#include "bulletins/short_bulletin.h"

#include "bulletins/caret_lines.h"

namespace dialbook {

std::unique_ptr<ListingOutput> OpenShortBulletin(Platform& platform, const DoorConfig& config) {
  auto bulletin = std::make_unique<CaretBulletin>(platform, config.shortBulletinPath,
                                                   kShortLinesPerListing, WriteShortLine);
  // Written before the bulletin is handed out, so it stands above the first listing.
  WriteShortHeading(bulletin->lines());
  return bulletin;
}

void WriteShortBulletin(Platform& platform, const DoorConfig& config, ListingRecord& working) {
  WriteBulletinAlone(platform, *OpenShortBulletin(platform, config), working);
}

}  // namespace dialbook
