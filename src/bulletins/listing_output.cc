/*
 * Places listings in order, from fresh blocks or as copies of ranges of an old file. Neighbouring
 * copies are held as one pending run, which EndRun writes out before any other bytes and at
 * Finish.
 */
#include "bulletins/listing_output.h"

namespace dialbook {

void ListingOutput::Place(std::string_view block) {
  EndRun();
  Emit(Before(placed_));
  // Taken after the place's own bytes, so the range kept covers the block alone.
  placedAt_ = Size();
  const std::string_view bytes = Bytes(block);
  placedSize_ = bytes.size();
  Emit(bytes);
  Noted(Note(block));
  ++placed_;
}

void ListingOutput::Listing(const IndexEntry& owner, int number, const ListingRecord& record) {
  scratch_.clear();
  Block(owner, number, record, scratch_);
  Place(scratch_);
}

void ListingOutput::PlaceKept(int old, int64_t oldPlace, uint64_t offset, uint64_t size,
                              std::string_view note) {
  const std::string_view before = Before(placed_);
  // The old file holds what the old place added before the block: the run
  // goes on when that is what this place adds too.
  const bool follows = run_.from == old && oldPlace == run_.lastPlace + 1 &&
                       offset == run_.end + before.size() && before == Before(oldPlace);
  if (follows) {
    run_.end = offset + size;
  } else {
    EndRun();
    Emit(before);
    run_ = {old, offset, offset + size, Size(), oldPlace};
  }
  run_.lastPlace = oldPlace;
  // The run is not written yet, so the place is reckoned from its start: offset 160 in a run from
  // 100 going to 500 lands at 560.
  placedAt_ = run_.at + (offset - run_.start);
  placedSize_ = size;
  Noted(note);
  ++placed_;
}

void ListingOutput::EndRun() {
  if (run_.from < 0) return;
  EmitCopy(run_.from, run_.start, run_.end - run_.start);
  run_ = {};
}

std::string ListingOutput::Finish() {
  EndRun();
  return Close();
}

}  // namespace dialbook
