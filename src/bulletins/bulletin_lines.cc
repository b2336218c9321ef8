#include "bulletins/bulletin_lines.h"

#include <algorithm>

#include "listings/board_check.h"

namespace dialbook {
namespace {

// `count` spaces (none below 1), as a view of one kept string: a line's
// padding allocates nothing.
std::string_view Spaces(int count) {
  static const std::string kSpaces(256, ' ');
  return std::string_view(kSpaces).substr(0, count > 0 ? std::min(count, 256) : 0);
}

// Spaces that right-justify a text of `length` in `width`.
std::string_view PadTo(int width, std::size_t length) {
  return Spaces(width - static_cast<int>(length));
}

// A label that ends at the 50th visible character while the left part
// leaves room: "BBS Name: " + name, then "Location: " + location.
void TwoColumns(LineSink& sink, std::string_view label, std::string_view value,
                std::string_view rightLabel, std::string_view rightValue) {
  sink.Colour('5');
  sink.DoorText(label);
  sink.CallerText(value);
  const int pad = 50 - static_cast<int>(label.size() + value.size() + rightLabel.size());
  sink.DoorText(Spaces(std::max(pad, sink.ColumnGap())));
  sink.DoorText(rightLabel);
  sink.CallerText(rightValue);
  sink.EndLine();
}

std::string_view FlagWord(char flag, std::string_view word) { return IsSet(flag) ? word : ""; }

}  // namespace

void WriteRule(LineSink& sink) {
  static const std::string kRule(71, '\xC4');
  sink.Colour('4');
  sink.DoorText(kRule);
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
  sink.DoorText(PadTo(50 - left, 10));
  sink.DoorText("Modem   : ");
  sink.CallerText(r.modemInfo);
  sink.EndLine();
  sink.Colour('7');
  sink.DoorText(FlagWord(r.hasFiles, "FILES"));
  for (const std::string_view word :
       {FlagWord(r.hasDoors, "DOORS"), FlagWord(r.hasCdRom, "CD ROM"),
        FlagWord(r.hasFidoNet, "FIDONet"), FlagWord(r.isFree, "FREE")}) {
    sink.DoorText(PadTo(10, word.size()));
    sink.DoorText(word);
  }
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

void WriteAddressLines(LineSink& sink, const ListingRecord& r) {
  const std::pair<std::string_view, const std::string*> items[] = {
      {"Telnet  : ", &r.telnet}, {"SSH     : ", &r.ssh}, {"Web     : ", &r.web},
      {"Software: ", &r.software}, {"From    : ", &r.origin}};
  for (const auto& [label, value] : items) {
    if (value->empty()) continue;
    sink.Colour('5');
    sink.DoorText(label);
    sink.CallerText(*value);
    sink.EndLine();
  }
  if (!r.created.empty() && !r.updated.empty()) {
    TwoColumns(sink, "Added   : ", r.created, "Changed : ", r.updated);
  } else if (!r.created.empty() || !r.updated.empty()) {
    sink.Colour('5');
    sink.DoorText(r.created.empty() ? "Changed : " : "Added   : ");
    sink.CallerText(r.created.empty() ? r.updated : r.created);
    sink.EndLine();
  }
  // What --verify found, for a board it has checked.
  if (const std::string check = CheckText(r); !check.empty()) {
    sink.Colour('5');
    sink.DoorText("Checked : ");
    sink.CallerText(check);
    sink.EndLine();
  }
}

void WriteShortHeading(LineSink& sink) {
  sink.Colour('5');
  sink.DoorText("Try Some of These Other BBSES");
  sink.BoardCode(" @C!");
  sink.EndLine();
}

void WriteShortLine(LineSink& sink, const ListingRecord& r) {
  // The telephone number ends at the 70th visible character when it fits.
  sink.Colour('5');
  sink.CallerText(r.boardName);
  const int telephone = 1 + static_cast<int>(r.areaCode.size()) + 2 +
                        static_cast<int>(r.phoneNumber.size());
  sink.DoorText(PadTo(70 - static_cast<int>(r.boardName.size()), telephone));
  sink.DoorText("(");
  sink.CallerText(r.areaCode);
  sink.DoorText(") ");
  sink.CallerText(r.phoneNumber);
  sink.EndLine();
}

}  // namespace dialbook
