// The owners an import file names, each once: counted as the file streams
// in, checked against the index they would join, and then giving each
// listing of the file its new number as the file is read again. A few dozen
// bytes per owner: the listings themselves and the index are never held.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "listings/import_file.h"
#include "listings/listing_record.h"

namespace dialbook {

// One owner's new listings: numbers `first` to `last` of the record's files.
struct NewListings {
  std::string record;  // plain decimal, as the files are named
  int first = 0;
  int last = 0;
};

class ImportOwners {
 public:
  ImportOwners();

  // The first reading: counts `listing`, the file's listing at `position`
  // (from 1), for its owner.
  void Count(const ImportedListing& listing, std::size_t position);
  std::size_t listings() const { return listings_; }

  // The owners against the index: an owner already there gets the listings
  // under that entry (the first of that name, as Add finds a caller's), and
  // its count must stay within 32767; a new owner's record must not be one
  // that another entry, or another new owner in the file, already names
  // files with, and the file must give it one record. One line per fault,
  // none when all is well; then each owner's listings are placed.
  std::vector<std::string> Check(const IndexWalk& index);

  // The second reading, in the same order: the number `listing` takes among
  // its owner's listing files, and their record. False when the file no
  // longer agrees with the first reading.
  bool Number(const ImportedListing& listing, std::string& record, int& number);
  // Whether the second reading numbered every listing the first counted.
  bool AllNumbered() const;

  // The new index: `entry` as it becomes (the first entry of an owner's name
  // counts its new listings too), and the new owners' entries, to follow
  // the index's in the order the file first names them.
  IndexEntry Updated(const IndexEntry& entry);
  void ForEachNewEntry(const std::function<void(const IndexEntry&)>& each) const;

  // Every owner's name and the listing where the file first names it.
  void ForEachName(const std::function<void(std::string_view name, std::size_t firstPosition)>& each) const;

  // Every owner's new listings, in the order the file first names them.
  void ForEachPlaced(const std::function<void(const NewListings&)>& each) const;

 private:
  struct Owner {
    uint32_t nameAt = 0;          // in the name blocks
    uint8_t nameLength = 0;
    bool inIndex = false;         // the index has an entry of that name
    bool entryUpdated = false;    // the first such entry has been given its new count
    int16_t fileRecord = 0;       // the record the file gives first
    int16_t record = 0;           // the record its files take
    int16_t indexCount = 0;       // its listings before the import
    uint32_t count = 0;           // its listings in the file
    uint32_t numbered = 0;        // of those, numbered by the second reading
    uint32_t firstPosition = 0;   // where the file first names it
    uint32_t otherPosition = 0;   // where the file first gives it another record
    int16_t otherRecord = 0;
  };

  std::string_view NameOf(const Owner& owner) const;
  // The owner named `name`, or nullptr.
  Owner* Find(std::string_view name);
  Owner& Insert(std::string_view name);
  void Grow();

  std::deque<Owner> owners_;  // in the order the file first names them
  // Names, each whole in a block of kBlock bytes.
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t blockUsed_ = 0;
  // Open addressing: owner position + 1, 0 for an empty slot.
  std::vector<uint32_t> slots_;
  std::size_t listings_ = 0;
};

}  // namespace dialbook
