#include "bulletins/full_bulletin.h"

#include <string>

#include "bulletins/bulletin_blocks.h"
#include "bulletins/bulletin_lines.h"
#include "bulletins/design_lines.h"
#include "doorio/text_file.h"

namespace dialbook {
namespace {

class FullBulletin : public ListingOutput {
 public:
  FullBulletin(Platform& platform, const DoorConfig& config)
      : out_(Checked(platform)), lines_(out_), pager_(kFullLinesPerListing) {
    out_.Create(config.fullBulletinPath, WriteMode::kReplace);
    // Line by line through the door's reader, each line ended with CR LF.
    TextReader header(Checked(platform));
    header.Open("Header.Ans");
    while (!header.AtEnd()) out_.WriteLine(header.ReadLine());
  }

  void Listing(const IndexEntry&, int, const ListingRecord& record) override {
    pager_.BeforeListing(lines_);
    WriteFullBlock(lines_, record);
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

std::unique_ptr<ListingOutput> OpenFullBulletin(Platform& platform, const DoorConfig& config) {
  return std::make_unique<FullBulletin>(platform, config);
}

void WriteFullBulletin(Platform& platform, const DoorConfig& config, ListingRecord& working) {
  const std::unique_ptr<ListingOutput> bulletin = OpenFullBulletin(platform, config);
  WalkListings(platform, working, {bulletin.get()});
  bulletin->Finish();
}

}  // namespace dialbook
