#include "bulletins/short_bulletin.h"

#include <string>

#include "bulletins/bulletin_blocks.h"
#include "bulletins/bulletin_lines.h"
#include "bulletins/design_lines.h"
#include "doorio/text_file.h"

namespace dialbook {
namespace {

class ShortBulletin : public ListingOutput {
 public:
  ShortBulletin(Platform& platform, const DoorConfig& config)
      : out_(Checked(platform)), lines_(out_), pager_(kShortLinesPerListing) {
    out_.Create(config.shortBulletinPath, WriteMode::kReplace);
    WriteShortHeading(lines_);
  }

  void Listing(const IndexEntry&, int, const ListingRecord& record) override {
    pager_.BeforeListing(lines_);
    WriteShortLine(lines_, record);
  }

  std::string Finish() override {
    WriteRule(lines_);
    out_.Close();
    return "";
  }

 private:
  TextWriter out_;
  DesignLines lines_;
  BulletinPager pager_;
};

}  // namespace

std::unique_ptr<ListingOutput> OpenShortBulletin(Platform& platform, const DoorConfig& config) {
  return std::make_unique<ShortBulletin>(platform, config);
}

void WriteShortBulletin(Platform& platform, const DoorConfig& config, ListingRecord& working) {
  const std::unique_ptr<ListingOutput> bulletin = OpenShortBulletin(platform, config);
  WalkListings(platform, working, {bulletin.get()});
  bulletin->Finish();
}

}  // namespace dialbook
