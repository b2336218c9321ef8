// The names a sysop gives a listing from the shell: its stable id
// ("K7Q2M9XA", stable_id.h), which never changes, or "RECORD-N", its file's
// name without "U" and ".BBS" (listing 2 of record 57 is "57-2"), which
// moves when an earlier listing of the owner goes. How the commands print
// a listing and how --remove and --edit find the ones they are given.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doorio/file_system.h"
#include "listings/listing_record.h"

namespace dialbook {

struct ListingId {
  std::string record;  // plain decimal, as the listing files are named
  int number = 0;      // 1 to the owner's count
};

// "57-2" for listing 2 of the entry whose record line is 57 (or " 57").
std::string ListingIdText(const IndexEntry& owner, int number);

// A sysop's "RECORD-N": a record from 0 to 32767 and a number from 1 to
// 32767, both plain decimal (leading zeros allowed). Nothing otherwise.
std::optional<ListingId> ParseListingId(std::string_view text);

// The ids, each found in the index: its owner's entry (by position), and
// problems (one line each) when an id names no listing or a record that two
// entries share, whose files are not told apart.
struct FoundListing {
  ListingId id;
  std::size_t entry = 0;  // position of the owner's entry in `index`
  std::string given;      // as the sysop named it: the stable id or RECORD-N
  IndexEntry owner;       // that entry as the index holds it
};
struct FoundListings {
  std::vector<FoundListing> found;  // in the order given, each id once
  std::vector<std::string> problems;
  bool byPosition = false;  // a RECORD-N name was among them
};
// A stable id (in any case, as TypedStableId takes it) is looked for in
// every counted listing file, each read once (a file that two entries count
// is counted under the first); a problem when none holds it, or two do.
// Only what the ids name is kept.
FoundListings FindListings(FileSystem& files, const IndexWalk& index,
                           const std::vector<std::string>& ids);
// The same over entries in hand.
FoundListings FindListings(FileSystem& files, const std::vector<IndexEntry>& index,
                           const std::vector<std::string>& ids);

// What the commands tell on standard error when a RECORD-N name was given.
inline constexpr const char* kPositionNote =
    "note: RECORD-N names a listing by its place, which moves when an earlier listing of its "
    "owner is removed; the ids --list shows first never change";

}  // namespace dialbook
