/*
 * Opens the full bulletin with its ANSI header already written, and either returns it for the
 * caller to place listings or passes it to WriteBulletinAlone.
 */
#include "bulletins/full_bulletin.h"

#include "bulletins/caret_lines.h"
#include "doorio/text_file.h"
#include "listings/door_file_names.h"

namespace dialbook {

std::unique_ptr<ListingOutput> OpenFullBulletin(Platform& platform, const DoorConfig& config) {
  auto bulletin = std::make_unique<CaretBulletin>(platform, config.fullBulletinPath,
                                                   kFullLinesPerListing, WriteFullBlock);
  // Line by line through the door's reader, each line ended with CR LF.
  TextReader header(Checked(platform));
  header.Open(kHeaderAnsiFileName);
  while (!header.AtEnd()) bulletin->out().WriteLine(header.ReadLine());
  return bulletin;
}

void WriteFullBulletin(Platform& platform, const DoorConfig& config, ListingRecord& working) {
  // The temporary that owns the output lives until the call returns, so the reference stays valid.
  WriteBulletinAlone(platform, *OpenFullBulletin(platform, config), working);
}

}  // namespace dialbook
