#include "bulletins/short_bulletin.h"

#include <string>

#include "bulletins/bulletin_blocks.h"
#include "doorio/text_file.h"

namespace dialbook {
namespace {

constexpr int kLinesPerListing = 3;

}  // namespace

void WriteShortBulletin(Platform& platform, const DoorConfig& config, ListingRecord& working) {
  TextWriter out(&platform);
  out.Create(config.shortBulletinPath, WriteMode::kReplace);
  out.WriteLine("^5Try Some of These Other BBSES @C!");
  WriteListingBlocks(platform, out, working, kLinesPerListing, [&out](const ListingRecord& r) {
    // The telephone number ends at the 70th visible character when it fits.
    out.WriteLine("^5" + r.boardName +
                  RightJustify("(" + r.areaCode + ") " + r.phoneNumber,
                               70 - static_cast<int>(r.boardName.size())));
  });
  out.WriteLine(RuleLine());
  out.Close();
}

}  // namespace dialbook
