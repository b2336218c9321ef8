// A search over the listings, as a caller types it in View and the sysop
// gives it to --list --match: words that every listing shown holds somewhere
// in its text, and the five flags wanted set ("+doors") or not ("-cdrom").
// Parsed once, then tested listing by listing without allocating.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "listings/listing_record.h"

namespace dialbook {

struct FlagWanted {
  char ListingRecord::*flag;
  bool set;  // "+name": the flag must be set; "-name": it must not be
};

struct ListingSearch {
  // Lower case (ASCII letters folded); each must be found in one text field.
  std::vector<std::string> words;
  std::vector<FlagWanted> flags;
  // The search as it is shown above the list: its words as typed, one blank
  // between them.
  std::string shown;

  bool empty() const { return words.empty() && flags.empty(); }
};

// Words are split at blanks. "+" or "-" before the name of a flag (files,
// doors, cdrom, fido, free, in any case; also cd_rom, cd-rom and fidonet)
// wants that flag; any other word, a "+" or "-" included, is text to find.
ListingSearch ParseSearch(std::string_view text);

// Whether `record` holds every word (case aside, in its board name, sysop,
// area code, telephone, hours, location, modem or a description line) and
// has every flag as wanted. An empty search matches every listing.
bool MatchesSearch(const ListingSearch& search, const ListingRecord& record);

}  // namespace dialbook
