// What the full and the short bulletin share: the rule line, right-aligned
// text, and the walk over every listing of every user that writes one block
// per listing, with "@9" (a page break for the board) once past the first
// page.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "doorio/platform.h"
#include "doorio/text_file.h"
#include "store/listing_record.h"

namespace dialbook {

// "^4" and 71 horizontal line characters.
const std::string& RuleLine();

// `text` preceded by spaces up to `width` characters; `text` alone when it is
// as long as that already.
std::string RightJustify(std::string_view text, int width);
// The same appended to `line`, the text given in parts: lines are built in
// place, with no string made for each piece.
void AppendRightJustified(std::string& line, int width,
                          std::initializer_list<std::string_view> parts);

// For every index entry in file order and each of its listings: reads the
// listing into `working`, writes "@9" when the line counter is past 22 and
// the rule line, then calls `writeBlock`; the counter starts at 1 and grows by
// `linesPerListing`. Reading the index and the listings is checked.
void WriteListingBlocks(Platform& platform, TextWriter& out, ListingRecord& working,
                        int linesPerListing,
                        const std::function<void(const ListingRecord&)>& writeBlock);

}  // namespace dialbook
