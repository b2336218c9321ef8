// The listing files an index counts, kept in fixed room. Every entry counts
// its record's files from 1, so the whole set is the highest listing number
// counted for each record number: 128 KiB, however many listings the index
// counts, for the commands that must know which files they have seen.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "doorio/record_number.h"
#include "listings/listing_names.h"

namespace dialbook {

class CountedListings {
 public:
  CountedListings() : most_(std::size_t{1} << 16, 0) {}

  // Counts `record`'s files 1 to `count`; returns the first listing number
  // no entry counted before (past `count` when every one was).
  int Count(RecordNumber record, int count) {
    int16_t& most = most_[Slot(record)];
    const int first = most + 1;
    if (count > most) most = static_cast<int16_t>(std::min(count, int{INT16_MAX}));
    return first;
  }
  // Whether any entry counted a file of `record`.
  bool AnyOf(RecordNumber record) const { return most_[Slot(record)] > 0; }
  // Whether `fileName` (in any case) is a listing file counted.
  bool Counts(std::string_view fileName) const {
    const std::optional<ListingFileParts> parts = ListingFileNameParts(fileName);
    if (!parts) return false;
    int record = 0;
    std::from_chars(parts->record.data(), parts->record.data() + parts->record.size(), record);
    return parts->number <= most_[Slot(RecordNumber{static_cast<int16_t>(record)})];
  }

 private:
  static std::size_t Slot(RecordNumber record) { return static_cast<uint16_t>(record.value); }
  std::vector<int16_t> most_;
};

}  // namespace dialbook
