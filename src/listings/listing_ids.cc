/*
 * Turns ids typed by a user into listings and their owners' index entries. FindListings goes over
 * the ids twice with one walk of the index between: the first pass notes what is asked for, the
 * walk gathers the matches, and the second pass sorts them into found listings and problems in the
 * order typed. Both passes must tell the two kinds of id apart in the same way, as the second
 * looks up keys the first has made.
 */
#include "listings/listing_ids.h"

#include <map>

#include "listings/counted_listings.h"
#include "listings/listing_files.h"
#include "listings/stable_id.h"
#include "listings/user_index.h"

namespace dialbook {
namespace {

// Plain decimal from `low` to 32767; leading zeros allowed.
std::optional<int> PlainNumber(std::string_view text, int low) {
  if (text.empty()) return std::nullopt;
  long value = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    value = value * 10 + (ch - '0');
    // Tested after each digit, so value stays at or below 32767 * 10 + 9 = 327679 and cannot
    // overflow, however long the text.
    if (value > 32767) return std::nullopt;
  }
  if (value < low) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace

std::string ListingIdText(const IndexEntry& owner, int number) {
  return RecordNumberText(owner) + "-" + std::to_string(number);
}

std::optional<ListingId> ParseListingId(std::string_view text) {
  // The first dash divides the text. In "5-2-1" the number part is "2-1", which PlainNumber
  // refuses.
  const std::size_t dash = text.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::optional<int> record = PlainNumber(text.substr(0, dash), 0);
  const std::optional<int> number = PlainNumber(text.substr(dash + 1), 1);
  if (!record || !number) return std::nullopt;
  // Converting back to text drops leading zeros: "057-02" gives record "57" and number 2, so both
  // spellings find the same owner.
  return ListingId{std::to_string(*record), *number};
}

FoundListings FindListings(FileSystem& files, const IndexWalk& index,
                           const std::vector<std::string>& ids) {
  // What the ids ask for, found in one walk: the places of each stable id
  // given, and the entries of each record a RECORD-N name gives.
  std::map<std::string, std::vector<FoundListing>> places;
  std::map<std::string, std::vector<FoundListing>> owners;
  for (const std::string& text : ids) {
    if (const std::string stable = TypedStableId(text); !stable.empty()) {
      // The lookup itself makes an empty list, which marks the id as asked for; places.at below
      // depends on it.
      places[stable];
    } else if (const std::optional<ListingId> id = ParseListingId(text)) {
      owners[id->record];
    }
  }
  if (!places.empty() || !owners.empty()) {
    CountedListings counted;
    ListingRecord record;
    std::size_t e = 0;  // the entry's position in the index
    index([&](const IndexEntry& entry) {
      // Counted before any return, so that entries without a match still move the position on.
      const std::size_t position = e++;
      const std::string owned = RecordNumberText(entry);
      if (const auto owner = owners.find(owned); owner != owners.end()) {
        // The number 0 is a filler; the one typed is used when the result is made.
        owner->second.push_back({{owned, 0}, position, "", entry});
      }
      // Names of the form RECORD-N are settled from the index alone, so no listing file is opened
      // for them.
      if (places.empty()) return;
      const std::optional<RecordNumber> number = EntryRecordNumber(entry);
      // The walk starts at the number Count gives, or at 1 when the entry has no record number. A
      // start above listingCount reads nothing.
      for (int n = number ? counted.Count(*number, entry.listingCount) : 1;
           n <= entry.listingCount; ++n) {
        // An empty file counts as read and leaves the record as it was. Without this reset, the id
        // of the listing before it would be taken for its own, and one listing would seem to be
        // two.
        record = ListingRecord{};
        if (!TryReadListing(files, ListingFileName(owned, n), record) || record.id.empty()) continue;
        if (const auto place = places.find(record.id); place != places.end()) {
          place->second.push_back({{owned, n}, position, record.id, entry});
        }
      }
    });
  }
  FoundListings result;
  // Compares the place, not the text, so a listing asked for by stable id and again as 57-2 is
  // found once.
  const auto again = [&](const ListingId& id) {
    for (const FoundListing& earlier : result.found) {
      if (earlier.id.record == id.record && earlier.id.number == id.number) return true;
    }
    return false;
  };
  for (const std::string& text : ids) {
    if (const std::string stable = TypedStableId(text); !stable.empty()) {
      const std::vector<FoundListing>& place = places.at(stable);
      if (place.empty()) {
        result.problems.push_back(stable + ": no listing has this id");
      } else if (place.size() > 1) {
        std::string where;
        for (const FoundListing& one : place) {
          where += (where.empty() ? "" : ", ") + one.id.record + "-" + std::to_string(one.id.number);
        }
        result.problems.push_back(stable + ": " + std::to_string(place.size()) +
                                  " listings hold this id (" + where + "); mend their files");
      } else if (!again(place[0].id)) {
        result.found.push_back(place[0]);
      }
      continue;
    }
    const std::optional<ListingId> id = ParseListingId(text);
    if (!id) {
      result.problems.push_back(
          text + ": not a listing id (the id --list shows first, or RECORD-N)");
      continue;
    }
    // Set as soon as the form is right, even if the listing then turns out to be a problem.
    result.byPosition = true;
    const std::vector<FoundListing>& entries = owners.at(id->record);
    const std::string shown = id->record + "-" + std::to_string(id->number);
    if (entries.size() > 1) {
      result.problems.push_back(shown + ": record " + id->record + " belongs to " +
                                std::to_string(entries.size()) +
                                " index entries, whose listing files cannot be told apart");
      continue;
    }
    // The test for no entries comes first because entries[0] needs one. With a listingCount of 2,
    // 57-3 is refused here; no file is looked for.
    if (entries.empty() || id->number > entries[0].owner.listingCount) {
      result.problems.push_back(shown + ": no such listing");
      continue;
    }
    if (!again(*id)) result.found.push_back({*id, entries[0].entry, shown, entries[0].owner});
  }
  return result;
}

// The same for an index already in memory. The walk borrows the vector by reference and is used up
// before this call returns.
FoundListings FindListings(FileSystem& files, const std::vector<IndexEntry>& index,
                           const std::vector<std::string>& ids) {
  return FindListings(
      files,
      [&index](const std::function<void(const IndexEntry&)>& each) {
        for (const IndexEntry& entry : index) each(entry);
      },
      ids);
}

}  // namespace dialbook
