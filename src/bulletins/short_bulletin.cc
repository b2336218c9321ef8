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
  std::string line;  // built in place for every listing
  WriteListingBlocks(platform, out, working, kLinesPerListing,
                     [&out, &line](const ListingRecord& r) {
    // The telephone number ends at the 70th visible character when it fits.
    line.assign("^5");
    line += r.boardName;
    AppendRightJustified(line, 70 - static_cast<int>(r.boardName.size()),
                         {"(", r.areaCode, ") ", r.phoneNumber});
    out.WriteLine(line);
  });
  out.WriteLine(RuleLine());
  out.Close();
}

}  // namespace dialbook
