// One file written from the listings in the single pass over them after a
// change: the two bulletins and each output Dialbook.ini names. The pass
// reads each listing file once and hands every listing to every output.
#pragma once

#include <string>
#include <string_view>

#include "listings/listing_record.h"

namespace dialbook {

class ListingOutput {
 public:
  virtual ~ListingOutput() = default;
  // One listing's block, appended to `block`: what the output writes of the
  // listing apart from what its place in the file adds (a page break, a
  // comma), made from the owner's index entry, its number among the owner's
  // and the record alone, so the blocks of a listing whose file has not
  // changed can be kept from one change to the next.
  virtual void Block(const IndexEntry& owner, int number, const ListingRecord& record,
                     std::string& block) = 0;
  // Writes the next listing: what its place adds, and its block as Block
  // made it (in this walk or an earlier one).
  virtual void Place(std::string_view block) = 0;
  // Both at once.
  void Listing(const IndexEntry& owner, int number, const ListingRecord& record) {
    scratch_.clear();
    Block(owner, number, record, scratch_);
    Place(scratch_);
  }
  // Writes what follows the last listing and puts the file in place: "" when
  // it is, or the one-line report of what failed (the old file then stays).
  virtual std::string Finish() = 0;
  // The error number of the failure Finish reported; 0 when there was none.
  virtual int FinishError() const { return 0; }

 private:
  std::string scratch_;
};

}  // namespace dialbook
