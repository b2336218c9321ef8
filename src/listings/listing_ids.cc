#include "listings/listing_ids.h"

#include <set>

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
  const std::size_t dash = text.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::optional<int> record = PlainNumber(text.substr(0, dash), 0);
  const std::optional<int> number = PlainNumber(text.substr(dash + 1), 1);
  if (!record || !number) return std::nullopt;
  return ListingId{std::to_string(*record), *number};
}

std::map<std::string, std::vector<FoundListing>> StableIdPlaces(
    const std::vector<IndexEntry>& index) {
  std::map<std::string, std::vector<FoundListing>> places;
  std::set<std::string> seen;
  ListingRecord record;
  for (std::size_t e = 0; e < index.size(); ++e) {
    const std::string files = RecordNumberText(index[e]);
    for (int n = 1; n <= index[e].listingCount; ++n) {
      const std::string name = ListingFileName(files, n);
      if (!seen.insert(name).second) continue;
      record = ListingRecord{};
      if (!TryReadListing(name, record) || record.id.empty()) continue;
      places[record.id].push_back({{files, n}, e, record.id});
    }
  }
  return places;
}

FoundListings FindListings(const std::vector<IndexEntry>& index,
                           const std::vector<std::string>& ids) {
  FoundListings result;
  std::optional<std::map<std::string, std::vector<FoundListing>>> places;
  const auto again = [&](const ListingId& id) {
    for (const FoundListing& earlier : result.found) {
      if (earlier.id.record == id.record && earlier.id.number == id.number) return true;
    }
    return false;
  };
  for (const std::string& text : ids) {
    if (const std::string stable = TypedStableId(text); !stable.empty()) {
      if (!places) places = StableIdPlaces(index);
      const auto place = places->find(stable);
      if (place == places->end()) {
        result.problems.push_back(stable + ": no listing has this id");
      } else if (place->second.size() > 1) {
        std::string where;
        for (const FoundListing& one : place->second) {
          where += (where.empty() ? "" : ", ") + one.id.record + "-" + std::to_string(one.id.number);
        }
        result.problems.push_back(stable + ": " + std::to_string(place->second.size()) +
                                  " listings hold this id (" + where + "); mend their files");
      } else if (!again(place->second[0].id)) {
        result.found.push_back(place->second[0]);
      }
      continue;
    }
    const std::optional<ListingId> id = ParseListingId(text);
    if (!id) {
      result.problems.push_back(
          text + ": not a listing id (the id --list shows first, or RECORD-N)");
      continue;
    }
    result.byPosition = true;
    std::vector<std::size_t> owners;
    for (std::size_t e = 0; e < index.size(); ++e) {
      if (RecordNumberText(index[e]) == id->record) owners.push_back(e);
    }
    const std::string shown = id->record + "-" + std::to_string(id->number);
    if (owners.size() > 1) {
      result.problems.push_back(shown + ": record " + id->record + " belongs to " +
                                std::to_string(owners.size()) +
                                " index entries, whose listing files cannot be told apart");
      continue;
    }
    if (owners.empty() || id->number > index[owners[0]].listingCount) {
      result.problems.push_back(shown + ": no such listing");
      continue;
    }
    if (!again(*id)) result.found.push_back({*id, owners[0], shown});
  }
  return result;
}

}  // namespace dialbook
