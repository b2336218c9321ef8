// The file --import reads: listings in the JSON export's schema (an object
// whose "listings" array holds one object per listing, with its owner's name
// and record, every field, and the five flags as booleans). It is read as it
// streams in, never held whole, so a file of any size costs the same memory.
// Each listing is checked as the form and Add would check it, so an import
// can add nothing a caller could not have typed; what --export writes comes
// back byte for byte.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "doorio/file_system.h"
#include "listings/listing_record.h"

namespace dialbook {

struct ImportedListing {
  std::string ownerName;  // CP437, as the index holds names
  int16_t ownerRecord = 0;
  ListingRecord listing;
};

// The most an import file may hold; an export of 200,000 listings is about
// 90 MiB. A larger file, or an endless standard input, is refused there.
inline constexpr long kMaxImportBytes = 256L * 1024 * 1024;
// Fault lines named at most; one more line counts the rest.
inline constexpr std::size_t kMostFaultLines = 100;

// Where the document's bytes come from: fills `buffer` with up to `size`
// bytes and returns how many (0 at the end), or -errno.
using ImportSource = std::function<long(char* buffer, std::size_t size)>;

struct ImportRead {
  // One line per fault, ready for the sysop's terminal (names from the file
  // shown as --list shows them): "listing 3: boardName is 34 characters; at
  // most 30", or one line for a file that is not such a document at all.
  std::vector<std::string> problems;
  std::size_t listings = 0;  // the array's elements read
  int error = 0;             // the source's errno when a read failed
};

// Reads the document from `source`, handing each listing that has no fault
// to `listing` in the file's order. The listings handed over are usable only
// when the result has no problems and no error. Each field must be text of
// characters the form takes (printable ASCII) or that CP437 holds (given as
// UTF-8, as the export writes it), within its item's length on the form
// (the telephone as the form builds it, prefix "-" suffix, at most 8); each
// flag true or false; the owner's name a line of CP437 (any character but a
// line end or Ctrl-Z, as a board may write it in DOOR.SYS) other than "~~~~"
// and not empty; and the record a whole number from 0 to 32767. "id" and
// "number" are what the export wrote; the import numbers each listing after
// its owner's others, as Add does, and ignores them. Any other member, a
// member given twice, and a second "listings" array are faults; other
// members of the top-level object are left alone.
// The ids are sorted in runs of an unnamed scratch file of the current
// directory through `scratch`, so a file of any size costs the same room;
// without it, in memory (a document in memory is small).
ImportRead ReadImportFile(const ImportSource& source,
                          const std::function<void(ImportedListing&&)>& listing,
                          long limit = kMaxImportBytes, FileSystem* scratch = nullptr);

struct ImportFile {
  std::vector<ImportedListing> listings;  // in the file's order
  std::vector<std::string> problems;
};

// The same over a document in memory, its listings kept.
ImportFile ParseImportFile(std::string_view json);

}  // namespace dialbook
