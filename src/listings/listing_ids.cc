#include "listings/listing_ids.h"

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

FoundListings FindListings(const std::vector<IndexEntry>& index,
                           const std::vector<std::string>& ids) {
  FoundListings result;
  for (const std::string& text : ids) {
    const std::optional<ListingId> id = ParseListingId(text);
    if (!id) {
      result.problems.push_back(text + ": not a listing id (RECORD-N, as --list shows them)");
      continue;
    }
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
    bool again = false;
    for (const FoundListing& earlier : result.found) {
      again = again || (earlier.id.record == id->record && earlier.id.number == id->number);
    }
    if (!again) result.found.push_back({*id, owners[0]});
  }
  return result;
}

}  // namespace dialbook
