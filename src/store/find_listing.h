// Where a listing the caller picked stands now. Between a pick and the
// change, another node of the same caller may have deleted or added
// listings and so moved the picked one to another number; changing it by
// its old number would change someone else's board.
#pragma once

#include <optional>
#include <string>

#include "store/listing_record.h"

namespace dialbook {

// The number from 1 to `count` whose file holds a board named `name`,
// trying `preferred` first; nothing when none does. A file that cannot be
// read has the empty name.
std::optional<int> FindListingByName(const std::string& record, int count, int preferred,
                                     const std::string& name);

// The same, for a file that holds exactly `listing` (one that cannot be read
// holds an empty listing).
std::optional<int> FindListingByContent(const std::string& record, int count, int preferred,
                                        const ListingRecord& listing);

}  // namespace dialbook
