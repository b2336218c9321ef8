// Where a listing the caller picked stands now. Between a pick and the
// change, another node of the same caller may have deleted or added
// listings and so moved the picked one to another number; changing it by
// its old number would change someone else's board.
#pragma once

#include <optional>
#include <string>

#include "doorio/file_system.h"
#include "listings/listing_record.h"

namespace dialbook {

// The number from 1 to `count` whose file holds exactly `listing` (one
// that cannot be read holds an empty listing), trying `preferred` first;
// nothing when none does. The whole listing, because two of the caller's
// boards may share a name: any of several that hold exactly the same is the
// same board. A `listing` without an id matches a file that has been given
// one since.
std::optional<int> FindListingByContent(FileSystem& files, const std::string& record, int count, int preferred,
                                        const ListingRecord& listing);

}  // namespace dialbook
