#include "bulletins/bulletin_blocks.h"

#include <cstdint>

#include "store/listing_files.h"
#include "store/user_index.h"

namespace dialbook {

std::string RuleLine() { return "^4" + std::string(71, '\xC4'); }

std::string RightJustify(std::string_view text, int width) {
  const int length = static_cast<int>(text.size());
  std::string line = width > length ? std::string(width - length, ' ') : "";
  line += text;
  return line;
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
