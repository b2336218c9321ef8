// The names of the door's listing files and of their staged copies: a
// listing's file ("U57-1.BBS"), the new file written before it takes that
// name ("U57-1.BBS.new-aZ09xy") and the name a listing has while Delete moves
// it ("U57-1.BBS.moving"). A journaled plan may give only these (and record
// numbers that name them), so a journal can never move a file from or onto
// anything else; no bulletin or output may be written under any of them.
#pragma once

#include <optional>
#include <string_view>

namespace dialbook {

// A record number as the door writes it in file names: a 16-bit value in
// plain decimal ("57", "-3"; never "057", "", "../x").
bool IsRecordNumberText(std::string_view text);

// "U" + record number + "-" + a listing number from 1 + ".BBS", in any case
// (an existing case variant is renamed over), with no directory part.
bool IsListingFileName(std::string_view name);

// What a listing file's name says: the record number, as written in it, and
// the listing number. Nothing when `name` is not one (IsListingFileName).
struct ListingFileParts {
  std::string_view record;
  int number = 0;
};
std::optional<ListingFileParts> ListingFileNameParts(std::string_view name);

// A name the door may have given a listing file, also spelled another way:
// "U", something, "-", something, ".BBS", in any case ("U057-1.BBS" too).
// No bulletin, output or monitor may take such a name in the installation,
// and --check looks at every file of this shape.
bool LooksLikeListingFileName(std::string_view name);

// The name a new listing is written under before it takes `listing`'s:
// `listing` + ".new-" + six letters or digits.
bool IsStagedListingName(std::string_view staged, std::string_view listing);

// The mark of a listing's name while Delete moves it down.
inline constexpr std::string_view kMovingMark = ".moving";

// The listing whose staged copy or moving name `name` is (any case), or ""
// when it is neither.
std::string_view ListingStagedAs(std::string_view name);

}  // namespace dialbook
