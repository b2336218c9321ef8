/*
 * Gathers the listings of an import by owner name and works out which record and which numbers
 * each owner's listings get. Count runs over every listing first; Check then compares the owners
 * with the index and stores what it finds in them. Number, Updated and the ForEach methods build
 * on those results, so they are of use only after a Check that returned no faults. Owners stay in
 * the order the file first names them, with their names packed in blocks and a hash table leading
 * to them.
 */
#include "listings/import_owners.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "doorio/decoders/shell_text.h"
#include "listings/user_index.h"

namespace dialbook {
namespace {

constexpr std::size_t kBlock = 64 * 1024;
constexpr uint32_t kMostListings = 32767;  // the index's largest count

// A record's place in a table of every 16-bit record.
std::size_t RecordSlot(int16_t record) { return static_cast<std::size_t>(record + 32768); }

std::size_t HashOf(std::string_view name) { return std::hash<std::string_view>{}(name); }

std::string Quoted(std::string_view cp437) { return "\"" + ShellText(cp437) + "\""; }

}  // namespace

// The slot count is a power of two, here and after each doubling, so size - 1 works as a mask. A
// slot holds an owner's position + 1, and 0 marks it empty.
ImportOwners::ImportOwners() : slots_(1024, 0) {}

// An offset counts through all blocks as if they were one: 65546 is byte 10 of block 1. A block
// does not move once allocated, so the view stays good while more names are added.
std::string_view ImportOwners::NameOf(const Owner& owner) const {
  return {blocks_[owner.nameAt / kBlock].get() + owner.nameAt % kBlock, owner.nameLength};
}

// Probes slot after slot until the name or an empty slot turns up. Insert keeps at least half the
// slots empty, without which a search for a missing name would not end. Names match byte for byte,
// so "Ann" and "ANN" are two owners.
ImportOwners::Owner* ImportOwners::Find(std::string_view name) {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = HashOf(name) & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
    Owner& owner = owners_[slots_[slot] - 1];
    if (NameOf(owner) == name) return &owner;
  }
  return nullptr;
}

void ImportOwners::Grow() {
  std::vector<uint32_t> slots(slots_.size() * 2, 0);
  const std::size_t mask = slots.size() - 1;
  // Places depend on the mask, so each owner is hashed again; the names already differ, so no
  // comparison is needed.
  for (std::size_t id = 0; id < owners_.size(); ++id) {
    std::size_t slot = HashOf(NameOf(owners_[id])) & mask;
    while (slots[slot] != 0) slot = (slot + 1) & mask;
    slots[slot] = static_cast<uint32_t>(id + 1);
  }
  slots_ = std::move(slots);
}

// The name must not be in the table yet, which Count makes sure of with Find; a second copy would
// split one owner's count.
ImportOwners::Owner& ImportOwners::Insert(std::string_view name) {
  // With 1024 slots the 513th owner makes 1026 and doubles the table. This comes before the slot
  // is chosen, as growing moves them all.
  if ((owners_.size() + 1) * 2 > slots_.size()) Grow();
  // A name never spans two blocks, since NameOf reads it as one piece; the rest of the old block
  // stays unused.
  if (blocks_.empty() || blockUsed_ + name.size() > kBlock) {
    blocks_.push_back(std::make_unique<char[]>(kBlock));
    blockUsed_ = 0;
  }
  Owner owner;
  owner.nameAt = static_cast<uint32_t>((blocks_.size() - 1) * kBlock + blockUsed_);
  owner.nameLength = static_cast<uint8_t>(name.size());  // a name is one index line
  std::memcpy(blocks_.back().get() + blockUsed_, name.data(), name.size());
  blockUsed_ += name.size();
  owners_.push_back(owner);
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = HashOf(name) & mask;
  while (slots_[slot] != 0) slot = (slot + 1) & mask;
  slots_[slot] = static_cast<uint32_t>(owners_.size());
  return owners_.back();
}

void ImportOwners::Count(const ImportedListing& listing, std::size_t position) {
  ++listings_;
  Owner* owner = Find(listing.ownerName);
  if (owner == nullptr) {
    owner = &Insert(listing.ownerName);
    owner->fileRecord = listing.ownerRecord;
    owner->firstPosition = static_cast<uint32_t>(position);
  } else if (listing.ownerRecord != owner->fileRecord && owner->otherPosition == 0) {
    // Only the first differing record is kept: 57, 57, 60, 61 stores 60. Positions start at 1, so
    // 0 can mean none. Whether it is a fault is left to Check, as an owner in the index may
    // differ.
    owner->otherPosition = static_cast<uint32_t>(position);
    owner->otherRecord = listing.ownerRecord;
  }
  ++owner->count;
}

std::vector<std::string> ImportOwners::Check(const IndexWalk& index) {
  // How many entries carry each record, and which new owner claimed each.
  std::vector<uint16_t> entries(65536, 0);
  index([&](const IndexEntry& entry) {
    const std::optional<RecordNumber> number = EntryRecordNumber(entry);
    if (!number) return;  // such an index refuses every change before this
    const int16_t record = number->value;
    uint16_t& carrying = entries[RecordSlot(record)];
    // Stopping at the top keeps the count from wrapping to 0, which would make a used record look
    // free.
    if (carrying < UINT16_MAX) ++carrying;
    Owner* owner = Find(entry.userName);
    // When a name has several entries, the first sets the record and count.
    if (owner != nullptr && !owner->inIndex) {
      owner->inIndex = true;
      owner->record = record;
      owner->indexCount = entry.listingCount;
    }
  });
  std::vector<uint32_t> claimed(65536, 0);  // owner position + 1
  std::vector<std::pair<uint32_t, std::string>> faults;  // by position in the file
  std::map<int16_t, std::string> indexNames;  // the records whose first entry's name a fault needs
  std::vector<std::pair<uint32_t, const Owner*>> taken;  // a new owner on a record the index uses
  for (std::size_t id = 0; id < owners_.size(); ++id) {
    Owner& owner = owners_[id];
    const std::string name = Quoted(NameOf(owner));
    const auto at = [](uint32_t position) { return "listing " + std::to_string(position) + ": "; };
    if (owner.inIndex) {
      // For an owner in the index the file's record is ignored. The owner's own entry is counted
      // here, so 1 is the normal value.
      const uint16_t carrying = entries[RecordSlot(owner.record)];
      if (carrying > 1) {
        faults.push_back({owner.firstPosition,
                          at(owner.firstPosition) + "record " + std::to_string(owner.record) + " of " +
                              name + " belongs to " + std::to_string(carrying) +
                              " index entries, whose listing files cannot be told apart"});
        continue;
      }
    } else {
      owner.record = owner.fileRecord;
      if (owner.otherPosition != 0) {
        faults.push_back({owner.otherPosition,
                          at(owner.otherPosition) + name + " has record " +
                              std::to_string(owner.fileRecord) + " at listing " +
                              std::to_string(owner.firstPosition) + ", and " +
                              std::to_string(owner.otherRecord) + " here"});
        continue;
      }
      uint32_t& claim = claimed[RecordSlot(owner.record)];
      if (entries[RecordSlot(owner.record)] > 0) {
        // Makes an empty name for the second walk to fill, so the first need not hold every name.
        indexNames[owner.record];
        taken.push_back({owner.firstPosition, &owner});
        continue;
      }
      if (claim != 0) {
        faults.push_back({owner.firstPosition,
                          at(owner.firstPosition) + "record " + std::to_string(owner.record) +
                              " already names the listing files of " +
                              Quoted(NameOf(owners_[claim - 1])) + ", not of " + name});
        continue;
      }
      // Claimed only once the owner has passed the checks above, so a refused owner blocks nobody.
      // If Ann and Bob are both new with record 57, the one named later in the file gets the
      // fault.
      claim = static_cast<uint32_t>(id + 1);
    }
    // An owner with 32,760 listings may gain 7 but not 8.
    if (owner.indexCount + owner.count > kMostListings) {
      faults.push_back({owner.firstPosition,
                        at(owner.firstPosition) + name + " would have " +
                            std::to_string(owner.indexCount + owner.count) +
                            " listings, more than the index can count (32767)"});
    }
  }
  if (!taken.empty()) {
    index([&](const IndexEntry& entry) {
      const std::optional<RecordNumber> record = EntryRecordNumber(entry);
      if (!record) return;
      const auto wanted = indexNames.find(record->value);
      if (wanted != indexNames.end() && wanted->second.empty()) wanted->second = entry.userName;
    });
    for (const auto& [position, owner] : taken) {
      faults.push_back({position, "listing " + std::to_string(position) + ": record " +
                                      std::to_string(owner->record) +
                                      " already names the listing files of " +
                                      Quoted(indexNames[owner->record]) + ", not of " +
                                      Quoted(NameOf(*owner))});
    }
  }
  // Faults are not found in file order: an owner first named at listing 1 may have its fault at
  // listing 9, after another's at 4, and those in `taken` are added last.
  std::stable_sort(faults.begin(), faults.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> lines;
  for (auto& fault : faults) lines.push_back(std::move(fault.second));
  return lines;
}

// Hands out numbers in the order of the calls: with 3 listings in the index and 2 counted, it
// gives 4 and 5, then false. It also returns false for a name not counted or a new owner's
// differing record, so a second reading that does not match the first is noticed.
bool ImportOwners::Number(const ImportedListing& listing, std::string& record, int& number) {
  Owner* owner = Find(listing.ownerName);
  if (owner == nullptr || owner->numbered == owner->count) return false;
  if (!owner->inIndex && listing.ownerRecord != owner->fileRecord) return false;
  ++owner->numbered;
  number = owner->indexCount + static_cast<int>(owner->numbered);
  record = std::to_string(owner->record);
  return true;
}

// Number notices a listing too many; this notices one too few.
bool ImportOwners::AllNumbered() const {
  for (const Owner& owner : owners_) {
    if (owner.numbered != owner.count) return false;
  }
  return true;
}

IndexEntry ImportOwners::Updated(const IndexEntry& entry) {
  Owner* owner = Find(entry.userName);
  if (owner == nullptr || !owner->inIndex || owner->entryUpdated) return entry;
  // Only the first entry of a name is changed, the one Check took the count from, so entries must
  // come in the same order. A second round over the index would change nothing.
  owner->entryUpdated = true;
  IndexEntry updated = entry;
  // The sum fits 16 bits because Check reports any above 32767.
  updated.listingCount = static_cast<int16_t>(owner->indexCount + owner->count);
  updated.countLine = std::to_string(updated.listingCount);
  return updated;
}

void ImportOwners::ForEachNewEntry(const std::function<void(const IndexEntry&)>& each) const {
  // One entry is reused for all owners, so `each` must copy what it wants to keep.
  IndexEntry entry;
  for (const Owner& owner : owners_) {
    if (owner.inIndex) continue;
    entry.userName = NameOf(owner);
    entry.userRecord = std::to_string(owner.record);
    entry.listingCount = static_cast<int16_t>(owner.count);
    entry.countLine = std::to_string(owner.count);
    each(entry);
  }
}

void ImportOwners::ForEachName(
    const std::function<void(std::string_view name, std::size_t firstPosition)>& each) const {
  for (const Owner& owner : owners_) each(NameOf(owner), owner.firstPosition);
}

void ImportOwners::ForEachPlaced(const std::function<void(const NewListings&)>& each) const {
  NewListings placed;
  for (const Owner& owner : owners_) {
    placed.record = std::to_string(owner.record);
    // The range matches what Number gives: 3 in the index and 2 new make 4 to 5.
    placed.first = owner.indexCount + 1;
    placed.last = owner.indexCount + static_cast<int>(owner.count);
    each(placed);
  }
}

}  // namespace dialbook
