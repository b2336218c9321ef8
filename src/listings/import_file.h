// The file --import reads: listings in the JSON export's schema (an object
// whose "listings" array holds one object per listing, with its owner's name
// and record, every field, and the five flags as booleans). Each listing is
// checked as the form and Add would check it, so an import can add nothing a
// caller could not have typed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "listings/listing_record.h"

namespace dialbook {

struct ImportedListing {
  std::string ownerName;  // CP437, as the index holds names
  int16_t ownerRecord = 0;
  ListingRecord listing;
};

struct ImportFile {
  std::vector<ImportedListing> listings;  // in the file's order
  // One line per fault: "listing 3: boardName is 34 characters; at most 30",
  // or one line for a file that is not such a document at all.
  std::vector<std::string> problems;
};

// Reads the document. Each field must be a string of printable ASCII within
// its item's length on the form (the telephone as the form builds it,
// prefix "-" suffix, at most 8), each flag true or false, the owner's name a
// non-empty line of text other than "~~~~", and the record a whole number
// from 0 to 32767. "id" and "number" are what the export wrote; the import
// numbers each listing after its owner's others, as Add does, and ignores
// them. Any other member is named as a fault.
ImportFile ParseImportFile(std::string_view json);

// The listings checked against the index they would join: an owner already
// there gets them under that entry (as Add finds a caller's entry by name),
// and its count must stay within 32767; a new owner's record must not be
// one that another entry, or another new owner in the file, already names
// files with. One line per fault, "" when none.
std::vector<std::string> CheckImportAgainstIndex(const std::vector<ImportedListing>& listings,
                                                 const std::vector<IndexEntry>& index);

}  // namespace dialbook
