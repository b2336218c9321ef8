/*
 * Indexes the listings already in the directory by stable id and by board name, so an import can
 * tell an update from a new listing and a new one from a duplicate. The constructor fills both
 * maps in one pass; the lookups afterwards compare normalised keys and read no files.
 * Classification also remembers the ids it has met, so its answers depend on call order. A
 * separate open-addressing hash set tracks ids as packed integers.
 */
#include "store/import_matches.h"

#include "doorio/file_ops.h"
#include "listings/ftn_address.h"
#include "listings/listing_files.h"
#include "listings/user_index.h"

namespace dialbook {
namespace {


// An area code without a number gives "", so two boards are not matched on area code alone.
std::string PhoneKey(const ListingRecord& listing) {
  if (listing.phoneNumber.empty()) return "";
  return listing.areaCode + " " + listing.phoneNumber;
}

}  // namespace

// Expects only characters of kDigits. Each adds five bits, so "10" gives 1 * 32 + 0 = 32, returned
// as 33; the added one keeps an id of all zeros apart from an empty slot.
uint64_t GivenIds::Packed(std::string_view id) {
  static constexpr std::string_view kDigits = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
  uint64_t packed = 0;
  for (char ch : id) packed = packed * 32 + kDigits.find(ch);  // a stable id's digits
  return packed + 1;
}

bool GivenIds::Contains(std::string_view id) const {
  const uint64_t packed = Packed(id);
  const std::size_t mask = slots_.size() - 1;
  // Linear probing ends at the first empty slot, which exists because Insert keeps at least half
  // the table free.
  for (std::size_t slot = std::hash<uint64_t>{}(packed * 0x9E3779B97F4A7C15ull) & mask;
       slots_[slot] != 0; slot = (slot + 1) & mask) {
    if (slots_[slot] == packed) return true;
  }
  return false;
}

bool GivenIds::Insert(std::string_view id) {
  if (Contains(id)) return false;
  // The 513th id finds 1026 > 1024 and doubles the table. The size stays a power of two, as the
  // mask needs, and every id is placed anew because its slot depends on the mask.
  if ((size_ + 1) * 2 > slots_.size()) {
    std::vector<uint64_t> old(slots_.size() * 2, 0);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (uint64_t packed : old) {
      if (packed == 0) continue;
      std::size_t slot = std::hash<uint64_t>{}(packed * 0x9E3779B97F4A7C15ull) & mask;
      while (slots_[slot] != 0) slot = (slot + 1) & mask;
      slots_[slot] = packed;
    }
  }
  const uint64_t packed = Packed(id);
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = std::hash<uint64_t>{}(packed * 0x9E3779B97F4A7C15ull) & mask;
  while (slots_[slot] != 0) slot = (slot + 1) & mask;
  slots_[slot] = packed;
  ++size_;
  return true;
}

std::string BoardKey(std::string_view boardName) {
  std::string key;
  for (char ch : Lower(boardName)) {
    if (ch != ' ' && ch != '\t') key += ch;
  }
  return key;
}

std::string TelnetKey(std::string_view telnet) {
  if (telnet.empty()) return "";
  std::string key = Lower(telnet);
  // "host" and "[v6]" take the port 23; "host:port" and "[v6]:port" give one.
  const std::size_t close = key.rfind(']');
  const std::size_t colon = key.rfind(':');
  // A colon inside brackets belongs to the address: "[::1]" becomes "[::1]:23", while "[::1]:2323"
  // stays as it is.
  const bool hasPort = colon != std::string::npos && (close == std::string::npos || colon > close);
  if (!hasPort) key += ":23";
  return key;
}

ImportMatches::ImportMatches(FailurePolicy failures) {
  FileSystem& files = failures.files();
  IndexScanner index(failures);
  IndexEntry entry;
  ListingRecord listing;
  while (index.Next(entry)) {
    const std::string record = RecordNumberText(entry);
    for (int n = 1; n <= entry.listingCount; ++n) {
      listing = ListingRecord{};
      if (!TryReadListing(files, ListingFileName(record, n), listing)) continue;
      // Another board's listing is that board's alone to change; its id
      // names it only beside that board's address.
      if (!listing.id.empty() && !RemoteOwnerOf(entry.userName)) {
        // emplace keeps the first listing when an id occurs twice.
        byId_.emplace(listing.id, PresentListing{record, n, listing.updated});
      }
      byBoard_.emplace(BoardKey(listing.boardName),
                       Known{record + "-" + std::to_string(n), listing.id, TelnetKey(listing.telnet),
                             PhoneKey(listing)});
    }
  }
}

ImportMatches::Kind ImportMatches::Classify(const ListingRecord& listing, PresentListing& present) {
  if (listing.id.empty()) return Kind::kNew;
  const auto found = byId_.find(listing.id);
  // An id is claimed only if the directory has it; `present` is left untouched for kNew.
  if (found == byId_.end() || !claimed_.insert(listing.id).second) return Kind::kNew;
  present = found->second;
  // Days as YYYY-MM-DD compare as text; a listing without one is older.
  return listing.updated > present.updated ? Kind::kUpdate : Kind::kLeft;
}

std::optional<std::string> ImportMatches::Duplicates(const ListingRecord& listing) const {
  const std::string telnet = TelnetKey(listing.telnet);
  const std::string phone = PhoneKey(listing);
  const auto [first, last] = byBoard_.equal_range(BoardKey(listing.boardName));
  for (auto known = first; known != last; ++known) {
    // Empty keys never match, and the telnet address is tried before the telephone.
    const char* why = !telnet.empty() && telnet == known->second.telnet ? "telnet address"
                      : !phone.empty() && phone == known->second.phone  ? "telephone"
                                                                        : nullptr;
    if (why == nullptr) continue;
    std::string where = known->second.where;
    if (!known->second.id.empty()) where += " (id " + known->second.id + ")";
    return where + ", with the same name and " + why;
  }
  return std::nullopt;
}

}  // namespace dialbook
