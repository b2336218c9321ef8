// The names a journaled plan may give: only the door's own files in the
// installation (listing files, their staged copies, record numbers that name
// them). Recovery acts on a plan only when every name in it is one of them,
// so a journal, however it was made, can never move a file from or onto
// anything else.
#pragma once

#include <string_view>

namespace dialbook {

// A record number as the door writes it in file names: a 16-bit value in
// plain decimal ("57", "-3"; never "057", "", "../x").
bool IsRecordNumberText(std::string_view text);

// "U" + record number + "-" + a listing number from 1 + ".BBS", in any case
// (an existing case variant is renamed over), with no directory part.
bool IsListingFileName(std::string_view name);

// The name a new listing is written under before it takes `listing`'s:
// `listing` + ".new-" + six letters or digits.
bool IsStagedListingName(std::string_view staged, std::string_view listing);

}  // namespace dialbook
