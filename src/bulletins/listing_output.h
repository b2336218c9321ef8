// One file written from the listings in the single pass over them after a
// change: the two bulletins and each output Dialbook.ini names. The pass
// reads each listing file once and hands every listing to every output; a
// listing whose file has not changed since the last pass is copied from the
// output's old file instead, in runs of unchanged neighbours.
#pragma once

#include <cstdint>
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
  // made it.
  void Place(std::string_view block);
  // Both at once.
  void Listing(const IndexEntry& owner, int number, const ListingRecord& record);
  // Writes the next listing from the old file open on `old`, as the last
  // pass placed it at `oldPlace` (0 the first): the bytes its block put
  // there are the `size` at `offset`, and `note` what Note gave of it. A
  // listing that follows the one copied before it there, after the same
  // bytes of its place, only lengthens the copy.
  void PlaceKept(int old, int64_t oldPlace, uint64_t offset, uint64_t size,
                 std::string_view note);
  // Where the bytes of the last listing placed begin in the new file, and
  // how many there are.
  uint64_t placedAt() const { return placedAt_; }
  uint64_t placedSize() const { return placedSize_; }
  // Listings placed so far.
  int64_t placed() const { return placed_; }
  // What the output keeps beside a block's bytes in the file (the html
  // output's day of the listing's last change); "" for most.
  virtual std::string_view Note(std::string_view) const { return {}; }

  // The file the new one takes the place of, which listings can be copied
  // from; "" when there is none (a device, standard output).
  virtual std::string OldFile() const = 0;
  // Writes what follows the last listing and puts the file in place: "" when
  // it is, or the one-line report of what failed (the old file then stays).
  std::string Finish();
  // The error number of the failure Finish reported; 0 when there was none.
  virtual int FinishError() const { return 0; }

 protected:
  // What its place adds before the listing placed at `place` (0 the first):
  // the same bytes for two places that give the same view.
  virtual std::string_view Before(int64_t place) const = 0;
  // The bytes of `block` that go into the file.
  virtual std::string_view Bytes(std::string_view block) const { return block; }
  // A listing placed, with what Note gave of its block.
  virtual void Noted(std::string_view) {}
  // Bytes for the file, and bytes copied to it from another file.
  virtual void Emit(std::string_view bytes) = 0;
  virtual void EmitCopy(int from, uint64_t offset, uint64_t size) = 0;
  // Bytes written so far.
  virtual uint64_t Size() const = 0;
  // What Finish does after the last listing's bytes are in the file.
  virtual std::string Close() = 0;

 private:
  void EndRun();

  std::string scratch_;
  int64_t placed_ = 0;
  uint64_t placedAt_ = 0;
  uint64_t placedSize_ = 0;
  // The copy under way: bytes [start, end) of `from`, its last listing
  // placed there at `lastPlace`; they go to the new file at `at`.
  struct Run {
    int from = -1;
    uint64_t start = 0;
    uint64_t end = 0;
    uint64_t at = 0;
    int64_t lastPlace = -1;
  } run_;
};

}  // namespace dialbook
