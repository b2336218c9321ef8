#include "bulletins/bulletin_lines.h"

namespace dialbook {
namespace {

// A label that ends at the 50th visible character while the left part
// leaves room: "BBS Name: " + name, then "Location: " + location.
void TwoColumns(LineSink& sink, std::string_view label, std::string_view value,
                std::string_view rightLabel, std::string_view rightValue) {
  sink.Colour('5');
  sink.DoorText(label);
  sink.CallerText(value);
  sink.DoorText(RightJustify(rightLabel, 50 - static_cast<int>(label.size() + value.size())));
  sink.CallerText(rightValue);
  sink.EndLine();
}

std::string_view FlagWord(char flag, std::string_view word) { return IsSet(flag) ? word : ""; }

}  // namespace

std::string RightJustify(std::string_view text, int width) {
  const int length = static_cast<int>(text.size());
  std::string line = width > length ? std::string(width - length, ' ') : "";
  line += text;
  return line;
}

void BulletinPager::BeforeListing(LineSink& sink) {
  if (lineCount_ > 22) sink.PageBreak();
  WriteRule(sink);
  lineCount_ += linesPerListing_;
}

void WriteRule(LineSink& sink) {
  sink.Colour('4');
  sink.DoorText(std::string(71, '\xC4'));
  sink.EndLine();
}

void WriteFullBlock(LineSink& sink, const ListingRecord& r) {
  TwoColumns(sink, "BBS Name: ", r.boardName, "Location: ", r.location);
  TwoColumns(sink, "Sysop   : ", r.sysopName, "Hours   : ", r.hours);
  // The telephone's left part is the door's brackets around two fields.
  sink.Colour('5');
  sink.DoorText("Tel no  : (");
  sink.CallerText(r.areaCode);
  sink.DoorText(") ");
  sink.CallerText(r.phoneNumber);
  const int left = 11 + static_cast<int>(r.areaCode.size()) + 2 +
                   static_cast<int>(r.phoneNumber.size());
  sink.DoorText(RightJustify("Modem   : ", 50 - left));
  sink.CallerText(r.modemInfo);
  sink.EndLine();
  sink.Colour('7');
  sink.DoorText(std::string(FlagWord(r.hasFiles, "FILES")) +
                RightJustify(FlagWord(r.hasDoors, "DOORS"), 10) +
                RightJustify(FlagWord(r.hasCdRom, "CD ROM"), 10) +
                RightJustify(FlagWord(r.hasFidoNet, "FIDONet"), 10) +
                RightJustify(FlagWord(r.isFree, "FREE"), 10));
  sink.EndLine();
  sink.Colour('5');
  sink.DoorText("Description 1: ");
  sink.CallerText(r.description1);
  sink.EndLine();
  sink.Colour('5');
  sink.DoorText("Description 2: ");
  sink.CallerText(r.description2);
  sink.EndLine();
}

void WriteShortHeading(LineSink& sink) {
  sink.Colour('5');
  sink.DoorText("Try Some of These Other BBSES");
  sink.DesignCode(" @C!");
  sink.EndLine();
}

void WriteShortLine(LineSink& sink, const ListingRecord& r) {
  // The telephone number ends at the 70th visible character when it fits.
  sink.Colour('5');
  sink.CallerText(r.boardName);
  const int telephone = 1 + static_cast<int>(r.areaCode.size()) + 2 +
                        static_cast<int>(r.phoneNumber.size());
  const int room = 70 - static_cast<int>(r.boardName.size());
  if (room > telephone) sink.DoorText(std::string(room - telephone, ' '));
  sink.DoorText("(");
  sink.CallerText(r.areaCode);
  sink.DoorText(") ");
  sink.CallerText(r.phoneNumber);
  sink.EndLine();
}

}  // namespace dialbook
