// Listing files: one board's listing in 14 lines, named after its owner's
// record number and its number among the owner's listings ("U57-2.BBS").
// Every operation and both bulletins read and write listings through these.
//
// The format, for every program that reads or writes these files:
//   - Lines 1 to 14: board name, sysop, area code, telephone (prefix "-"
//     suffix), hours, location, modem, the five flags (doors, files, CD-ROM,
//     FidoNet, free; "Y" or "N") and the two lines of description, CP437,
//     each ended by CR LF.
//   - Then, only when the listing has more: one Ctrl-Z byte (1Ah) and lines
//     of the form "Key: value", each ended by CR LF. A reader of 14 lines
//     stops at the Ctrl-Z as a text file ends there, so it sees the listing
//     as before; a file with only the 14 lines is a listing without more.
//   - The keys the door knows, written in this order when not empty:
//       Id:       the stable id: 8 characters of base 32 (0-9 and A-Z
//                 without I, L, O, U), given at Add and never changed
//       Telnet:   host or host:port (port 23 when left out)
//       SSH:      host or host:port (port 22 when left out)
//       Web:      an http:// or https:// URL
//       Software: the board's software, free text
//       Created:  the day the listing was added, UTC, YYYY-MM-DD
//       Updated:  the day it last changed, UTC, YYYY-MM-DD
//       Answered: the last day --verify found the board answering, UTC
//       Checked:  the last day --verify checked it, UTC
//       Silent:   the first day --verify found it silent since it last
//                 answered (none while it answers), UTC
//       Origin:   another board's listing, where the directory is shared:
//                 that board's FTN address (its version follows in a
//                 "Version:" line, see network/remote_store.h)
//     listing_fields.h checks each value. A listing written before ids
//     existed has no Id line until the store's next change gives it one.
//   - Any other "Key: value" line (a key of letters, digits and "-") is
//     kept as it stands, after the known ones, whenever the door rewrites
//     the file; anything else after the Ctrl-Z is not part of the listing.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "doorio/file_ops.h"
#include "doorio/platform.h"
#include "listings/listing_record.h"

namespace dialbook {

// "U" + record + "-" + n + ".BBS", the record as RecordNumberText gives it.
std::string ListingFileName(std::string_view recordNumber, int n);

// Lines end at CR, CR LF or a lone LF.
// Reads 14-line records until the end of the file and leaves the last one in
// `record`. Whenever any line is left a whole record is taken: lines missing
// at the end read as empty, and a flag from an empty line holds CR. A file
// without a single line leaves `record` unchanged.
// A failure to open or read the file ends the program. True when a record
// was taken, false when the file held no line. With `opened`, what fstat
// gave of the file read.
bool ReadListing(Platform& platform, const std::string& fileName, ListingRecord& record,
                 struct stat* opened = nullptr);
// The same unchecked: false when the file cannot be opened or read, and then
// `record` is unchanged; true otherwise, also for an empty file.
bool TryReadListing(FileSystem& files, const std::string& fileName, ListingRecord& record);
// The same, telling in `taken` whether the file held a record.
bool TryReadListing(FileSystem& files, const std::string& fileName, ListingRecord& record,
                    bool& taken);

// Line 1 of the file (the board name); "" when it cannot be opened or read.
std::string ReadListingName(FileSystem& files, const std::string& fileName);

// Writes the 14 lines as a new file that then takes the place of the old one,
// so a listing is never seen half-written. Checked. Each flag is written as
// its one character, except CR (a flag read from an empty line), which is
// written as "N": CR on its own would end the line early and shift every
// later field.
// `lookup` kExact is for a listing past the caller's count, whose name no
// counted file has.
// With `mode` kStaged the new file stays under its own name, returned, for
// the caller to rename into place.
std::string WriteListing(Platform& platform, const std::string& fileName,
                         const ListingRecord& record, NameLookup lookup = NameLookup::kAnyCase,
                         WriteMode mode = WriteMode::kReplace);

}  // namespace dialbook
