#include "bulletins/bulletin_blocks.h"

#include <algorithm>
#include <cstdint>

#include "store/listing_files.h"
#include "store/user_index.h"

namespace dialbook {

const std::string& RuleLine() {
  static const std::string* const line = new std::string("^4" + std::string(71, '\xC4'));
  return *line;
}

std::string RightJustify(std::string_view text, int width) {
  const int length = static_cast<int>(text.size());
  std::string line = width > length ? std::string(width - length, ' ') : "";
  line += text;
  return line;
}

void AppendRightJustified(std::string& line, int width,
                          std::initializer_list<std::string_view> parts) {
  std::size_t length = 0;
  for (std::string_view part : parts) length += part.size();
  if (static_cast<std::size_t>(std::max(width, 0)) > length) line.append(width - length, ' ');
  for (std::string_view part : parts) line += part;
}

void WriteListingBlocks(Platform& platform, TextWriter& out, ListingRecord& working,
                        int linesPerListing,
                        const std::function<void(const ListingRecord&)>& writeBlock) {
  // Never reset and never wrapped: a 16-bit counter would turn negative past
  // 32767 and drop "@9" for thousands of listings.
  int64_t lineCount = 1;
  IndexScanner index(&platform);
  IndexEntry entry;
  while (index.Next(entry)) {
    for (int n = 1; n <= entry.listingCount; ++n) {
      ReadListing(&platform, ListingFileName(entry.userRecord, n), working);
      if (lineCount > 22) out.WriteLine("@9");
      out.WriteLine(RuleLine());
      writeBlock(working);
      lineCount += linesPerListing;
    }
  }
}

}  // namespace dialbook
