#include "bulletins/full_bulletin.h"

#include <initializer_list>
#include <string>
#include <string_view>

#include "bulletins/bulletin_blocks.h"
#include "doorio/text_file.h"

namespace dialbook {
namespace {

constexpr int kLinesPerListing = 6;

// "^5", the left part, then the label ending at the 50th visible character
// while the left part leaves room, then the value: built in `line`.
void TwoColumns(std::string& line, std::initializer_list<std::string_view> left,
                std::string_view label, std::string_view value) {
  line.assign("^5");
  for (std::string_view part : left) line += part;
  AppendRightJustified(line, 50 - static_cast<int>(line.size() - 2), {label});
  line += value;
}

std::string_view FlagWord(char flag, std::string_view word) { return IsSet(flag) ? word : ""; }

// Each line is built in `line`, kept from block to block, so a block
// allocates nothing once it has grown.
void WriteBlock(TextWriter& out, const ListingRecord& r, std::string& line) {
  TwoColumns(line, {"BBS Name: ", r.boardName}, "Location: ", r.location);
  out.WriteLine(line);
  TwoColumns(line, {"Sysop   : ", r.sysopName}, "Hours   : ", r.hours);
  out.WriteLine(line);
  TwoColumns(line, {"Tel no  : (", r.areaCode, ") ", r.phoneNumber}, "Modem   : ", r.modemInfo);
  out.WriteLine(line);
  line.assign("^7");
  line += FlagWord(r.hasFiles, "FILES");
  AppendRightJustified(line, 10, {FlagWord(r.hasDoors, "DOORS")});
  AppendRightJustified(line, 10, {FlagWord(r.hasCdRom, "CD ROM")});
  AppendRightJustified(line, 10, {FlagWord(r.hasFidoNet, "FIDONet")});
  AppendRightJustified(line, 10, {FlagWord(r.isFree, "FREE")});
  out.WriteLine(line);
  line.assign("^5Description 1: ");
  line += r.description1;
  out.WriteLine(line);
  line.assign("^5Description 2: ");
  line += r.description2;
  out.WriteLine(line);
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
  std::string line;
  WriteListingBlocks(platform, out, working, kLinesPerListing,
                     [&out, &line](const ListingRecord& record) { WriteBlock(out, record, line); });
  out.WriteLine(RuleLine());
  out.Close();
}

}  // namespace dialbook
