// The lines of the two bulletins, told once for every form they are written
// in: each line is handed to a LineSink in pieces (the caret colour codes,
// the door's own words, the caller's text), and the sink writes them as its
// form needs: the caret codes, ANSI colour, or plain text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "listings/listing_record.h"

namespace dialbook {

class LineSink {
 public:
  virtual ~LineSink() = default;
  // One of the caret colour codes: '4' (the rule), '5' (the listing's
  // lines), '7' (the flag words).
  virtual void Colour(char code) = 0;
  // The door's own words: no code can be in them.
  virtual void DoorText(std::string_view text) = 0;
  // What a caller typed (or a listing file holds): only ever text.
  virtual void CallerText(std::string_view text) = 0;
  // A code that only boards reading the caret codes know (the
  // short bulletin's " @C!").
  virtual void BoardCode(std::string_view code) = 0;
  // The "@9" line, a page break for the board.
  virtual void PageBreak() = 0;
  virtual void EndLine() = 0;
  // The fewest spaces between a full left column and the right one: the
  // caret-code bulletins let a 30-character name run into "Location:", as
  // they always have; a copy may keep them apart.
  virtual int ColumnGap() const { return 0; }
};

// The rule line before each listing comes after "@9" once the bulletin's
// line counter is past 22; the counter starts at 1, grows by
// `linesPerListing` per listing and is never reset (nor wrapped): whether
// the listing placed at `place` (0 the first) has the page break.
inline bool PageBreakBefore(int linesPerListing, int64_t place) {
  return 1 + static_cast<int64_t>(linesPerListing) * place > 22;
}

inline constexpr int kFullLinesPerListing = 6;
inline constexpr int kShortLinesPerListing = 3;

void WriteRule(LineSink& sink);
// The full bulletin's six lines of one listing.
void WriteFullBlock(LineSink& sink, const ListingRecord& record);
// What the copies of the full bulletin (and View) show below the six lines
// of a listing that has them: a line each for telnet, SSH, web and the
// software, and one for the days it was added and last changed. Nothing
// for a listing without them; the caret-code bulletins never show them.
void WriteAddressLines(LineSink& sink, const ListingRecord& record);
// The short bulletin's heading, and its one line per listing.
void WriteShortHeading(LineSink& sink);
void WriteShortLine(LineSink& sink, const ListingRecord& record);

}  // namespace dialbook
