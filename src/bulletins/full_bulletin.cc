#include "bulletins/full_bulletin.h"

#include <string>

#include "bulletins/bulletin_blocks.h"
#include "doorio/text_file.h"

namespace dialbook {
namespace {

constexpr int kLinesPerListing = 6;

// Labels end at the 50th visible character while the left part leaves room.
std::string TwoColumns(const std::string& left, const char* label, const std::string& value) {
  return "^5" + left + RightJustify(label, 50 - static_cast<int>(left.size())) + value;
}

std::string FlagWord(char flag, const char* word) { return IsSet(flag) ? word : ""; }

void WriteBlock(TextWriter& out, const ListingRecord& r) {
  out.WriteLine(TwoColumns("BBS Name: " + r.boardName, "Location: ", r.location));
  out.WriteLine(TwoColumns("Sysop   : " + r.sysopName, "Hours   : ", r.hours));
  out.WriteLine(
      TwoColumns("Tel no  : (" + r.areaCode + ") " + r.phoneNumber, "Modem   : ", r.modemInfo));
  out.WriteLine("^7" + FlagWord(r.hasFiles, "FILES") +
                RightJustify(FlagWord(r.hasDoors, "DOORS"), 10) +
                RightJustify(FlagWord(r.hasCdRom, "CD ROM"), 10) +
                RightJustify(FlagWord(r.hasFidoNet, "FIDONet"), 10) +
                RightJustify(FlagWord(r.isFree, "FREE"), 10));
  out.WriteLine("^5Description 1: " + r.description1);
  out.WriteLine("^5Description 2: " + r.description2);
}

}  // namespace

void WriteFullBulletin(Platform& platform, const DoorConfig& config, ListingRecord& working) {
  TextWriter out(&platform);
  out.Create(config.fullBulletinPath, WriteMode::kReplace);
  {
    // Line by line through the door's reader, each line ended with CR LF.
    TextReader header(&platform);
    header.Open("Header.Ans");
    while (!header.AtEnd()) out.WriteLine(header.ReadLine());
  }
  WriteListingBlocks(platform, out, working, kLinesPerListing,
                     [&out](const ListingRecord& record) { WriteBlock(out, record); });
  out.WriteLine(RuleLine());
  out.Close();
}

}  // namespace dialbook
