// One file written from the listings in the single pass over them after a
// change: the two bulletins and each output Dialbook.ini names. The pass
// reads each listing file once and hands every listing to every output.
#pragma once

#include <string>

#include "listings/listing_record.h"

namespace dialbook {

class ListingOutput {
 public:
  virtual ~ListingOutput() = default;
  // One listing: the owner's index entry and its number among the owner's.
  virtual void Listing(const IndexEntry& owner, int number, const ListingRecord& record) = 0;
  // Writes what follows the last listing and puts the file in place: "" when
  // it is, or the one-line report of what failed (the old file then stays).
  virtual std::string Finish() = 0;
};

}  // namespace dialbook
