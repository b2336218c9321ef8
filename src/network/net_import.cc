/*
 * Takes other boards' messages from the echo area into the store. NetImport picks the messages
 * past the area's mark and those kept pending, checks each, and either quarantines it or queues
 * it. Queued messages change boards held in memory by Batch, which loads a board when it is first
 * needed and writes nothing until Stage. Listing files, index and origins then go into place under
 * one journal, and the area's mark moves last. Batch and NetImport share one OriginsFile, so what
 * either changes in it is seen by the other.
 */
#include "network/net_import.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "bulletins/rewrite_bulletins.h"
#include "doorio/checked.h"
#include "doorio/file_ops.h"
#include "doorio/file_system.h"
#include "doorio/program_end.h"
#include "doorio/text_file.h"
#include "listings/listing_files.h"
#include "listings/user_index.h"
#include "network/listing_message.h"
#include "network/net_keys.h"
#include "network/net_marks.h"
#include "network/net_message.h"
#include "network/origins_file.h"
#include "network/remote_store.h"
#include "network/stored_message.h"
#include "store/changes/change_journal.h"
#include "store/changes/outbox.h"
#include "store/changes/replace_steps.h"

namespace dialbook {
namespace {

constexpr int64_t kDay = 24 * 60 * 60;

[[noreturn]] void Fail(Platform& platform, const StepFailure& failure) {
  Check(platform, failure.error, failure.file + " (" + failure.call + ")");
  // Keeps the [[noreturn]] promise should Check come back.
  EndProgram(ExitCodeForError(failure.error));
}

bool IsListingId(std::string_view id) {
  if (id.empty() || id.size() > 16) return false;
  for (char ch : id) {
    // isalnum is undefined for a negative char, so bytes from 0x80 up must go through unsigned
    // char.
    if (!std::isalnum(static_cast<unsigned char>(ch))) return false;
  }
  return true;
}

// 0 stands for a field that is absent or not a plain number, and callers treat it as none.
// Nineteen digits are at most 9999999999999999999, which fits 64 bits, so stoull cannot throw.
uint64_t Number(const std::optional<std::string>& text) {
  if (!text || text->empty() || text->size() > 19 ||
      text->find_first_not_of("0123456789") != std::string::npos) {
    return 0;
  }
  return std::stoull(*text);
}

// A message that passed CheckMessage, with its number in the area, needed later for the quarantine
// and for STATE parts that have to wait.
struct Incoming {
  uint32_t number = 0;
  NetMessage message;
};

// Why the message may not be applied ("" when it may), pinning the key of
// a board heard for the first time.
std::string CheckMessage(const NetMessage& message, const NetworkConfig& network,
                         OriginsFile& origins) {
  const std::string from = FtnAddressText(message.origin);
  // NetImport takes the Id of these two kinds without looking whether it is there, relying on the
  // refusals here.
  if (message.kind == NetKind::kChange || message.kind == NetKind::kDelete) {
    const std::optional<std::string> id = message.Field("Id");
    if (!id || !IsListingId(*id)) return "no listing id";
    // An absent Origin field is also unequal, so it is refused too.
    if (message.Field("Origin") != from) {
      return "the listing's origin " + message.Field("Origin").value_or("(none)") +
             " is not the message's " + from;
    }
    if (Number(message.Field("Version")) == 0) return "no version";
  }
  const std::optional<std::string> keyText = message.Field("Key");
  const std::optional<std::string> key = keyText ? HexBytes(*keyText) : std::nullopt;
  // Looked up with find, not Of, so that a refused message from an unknown board leaves no entry
  // behind.
  auto found = origins.origins.find(message.origin);
  const std::string pinned = found == origins.origins.end() ? "" : found->second.key;
  if (network.signatures) {
    if (message.signature.empty()) return "no signature, and signatures are required";
    if (!key || key->size() != 32) return "no key";
    // The first key kept for a board binds it: a message with another key is refused even if its
    // signature is right for that key.
    if (!pinned.empty() && *key != pinned) return "a key other than the one pinned for " + from;
    if (!VerifyBytes(*key, CanonicalText(message), message.signature)) {
      return "the signature does not verify under " + from + "'s key";
    }
  }
  // When signatures are required this is reached after the signature has verified, so a message
  // that fails pins nothing.
  if (pinned.empty() && key && key->size() == 32) origins.Of(message.origin).key = *key;
  return "";
}

// The message's copy in the quarantine and its line in the log (once).
void Quarantine(Platform& platform, uint32_t number, const std::string& bytes,
                const std::string& line) {
  FileSystem& files = platform.Env().Files();
  if (int error = files.MakeDirectory(kQuarantineDir, 0700); error != 0 && error != EEXIST) {
    Check(platform, error, kQuarantineDir);
  }
  // Named by the message's number, so quarantining the same message again overwrites its copy.
  const std::string copy = std::string(kQuarantineDir) + "/" + std::to_string(number) + ".msg";
  OutputFile file(files);
  Check(platform, file.Create(copy, WriteMode::kReplace, NameLookup::kExact), copy);
  (void)file.Write(bytes);  // a failure is kept for Close
  Check(platform, file.Close(), copy);
  const std::vector<std::string> kept = QuarantinedMessages(files);
  // A run stopped before the area's mark moved meets the same message again; its line is then in
  // the log already. The line has to come out the same each time for this to work.
  if (std::find(kept.begin(), kept.end(), line) != kept.end()) return;
  OutputFile log(files);
  Check(platform, log.Create(kQuarantineLog, WriteMode::kReplace, NameLookup::kExact), kQuarantineLog);
  for (const std::string& old : kept) (void)log.Write(old + "\r\n");
  (void)log.Write(line + "\r\n");
  Check(platform, log.Close(), kQuarantineLog);
}

// The store as this batch changes it.
class Batch {
 public:
  // Of the index, only what the batch needs is kept: the other boards'
  // entries (one a board) and which record numbers are in use, never every
  // entry.
  Batch(Platform& platform, const NetworkConfig& network, OriginsFile& origins)
      : platform_(platform), network_(network), origins_(origins),
        usedRecords_(std::size_t{1} << 16, false) {
    IndexScanner index(Checked(platform));
    for (IndexEntry entry; index.Next(entry);) {
      const std::optional<RecordNumber> number = EntryRecordNumber(entry);
      // The number is used as an unsigned 16-bit index, which gives negative ones a place too: -1
      // falls on 65535, inside the 65536 slots.
      if (number) usedRecords_[static_cast<uint16_t>(number->value)] = true;
      if (RemoteOwnerOf(entry.userName)) {
        remoteEntries_.emplace(entry.userName,
                               std::make_pair(number ? number->value : -1, entry.listingCount));
      }
    }
  }

  // Loads a board's listings on first use and returns the same object afterwards. The reference
  // stays good as more boards are loaded, because a std::map does not move its elements.
  RemoteBoard& Board(const FtnAddress& origin) {
    auto found = boards_.find(origin);
    if (found != boards_.end()) return found->second;
    RemoteBoard& board = boards_[origin];
    board.origin = origin;
    const std::string name = RemoteOwnerName(origin);
    OriginState& state = origins_.Of(origin);
    if (const auto entry = remoteEntries_.find(name); entry != remoteEntries_.end()) {
      board.record = entry->second.first;
      board.count = entry->second.second;
    }
    // A hidden board has no index entry, so its record number and count come from what Stage left
    // in the origins file.
    if (board.record < 0 && state.hiddenCount >= 0) {
      board.record = state.record;
      board.count = state.hiddenCount;
    }
    for (int n = 1; board.record >= 0 && n <= board.count; ++n) {
      HeldListing held;
      ReadListing(platform_, ListingFileName(std::to_string(board.record), n), held.record);
      held.version = ListingVersion(held.record);
      // The number of the file the listing is in now; Stage uses it to leave unchanged listings
      // where they are.
      held.slot = n;
      if (!held.record.id.empty()) board.listings[held.record.id] = std::move(held);
    }
    return board;
  }

  // CHANGE and DELETE: the higher version wins, a tombstone outranks what
  // it deleted. True when the listing changed.
  bool Change(const FtnAddress& origin, const std::string& id, uint64_t version,
              const ListingRecord* record) {
    RemoteBoard& board = Board(origin);
    OriginState& state = origins_.Of(origin);
    uint64_t& gone = state.gone[id];
    // Copied because `gone` refers into the map and dies with the erase below. Looking the id up
    // made an entry of 0, which is taken out again so that the origins do not differ for nothing.
    const uint64_t tombstone = gone;
    if (gone == 0) state.gone.erase(id);
    auto held = board.listings.find(id);
    if (record == nullptr) {
      // Kept even when the listing is not held here: if DELETE version 7 arrives before CHANGE
      // version 5, the 7 stays behind and the 5 is refused.
      if (version > tombstone) state.gone[id] = version;
      if (held == board.listings.end() || held->second.version >= version) return false;
      board.listings.erase(held);
      board.changed = true;
      return true;
    }
    if (version <= tombstone) return false;
    // A version already held is refused as well, which makes reading the same message twice
    // harmless.
    if (held != board.listings.end() && held->second.version >= version) return false;
    // The listing has arrived, so it need not be asked for any longer.
    state.ask.erase(id);
    HeldListing& listing = board.listings[id];
    listing.record = *record;
    // Id and origin are set from the message that was checked, not from the listing's own fields.
    listing.record.id = id;
    listing.record.origin = FtnAddressText(origin);
    listing.version = version;
    listing.slot = 0;  // written again
    SetListingVersion(listing.record, version);
    board.changed = true;
    return true;
  }

  // A whole STATE: what the board no longer has goes, what is missing or
  // older here is asked for again. The number of listings removed.
  int State(const FtnAddress& origin, uint64_t upto,
            const std::map<std::string, std::pair<uint64_t, uint32_t>>& entries, int& asked) {
    RemoteBoard& board = Board(origin);
    OriginState& state = origins_.Of(origin);
    int removed = 0;
    for (auto held = board.listings.begin(); held != board.listings.end();) {
      // A listing newer than the STATE is not judged by it. With upto 40, an unlisted listing of
      // version 38 goes, while one of version 43 was posted after the STATE was made and stays.
      if (entries.count(held->first) == 0 && held->second.version <= upto) {
        uint64_t& gone = state.gone[held->first];
        // The tombstone rises to upto, so a late CHANGE from before the STATE cannot bring the
        // listing back.
        gone = std::max(gone, upto);
        held = board.listings.erase(held);
        board.changed = true;
        ++removed;
      } else {
        ++held;
      }
    }
    for (const auto& [id, versionCrc] : entries) {
      const auto held = board.listings.find(id);
      const uint64_t have = held == board.listings.end() ? 0 : held->second.version;
      const auto gone = state.gone.find(id);
      // Deleted here by a message at least as new as what the STATE lists, so it is not asked for.
      if (gone != state.gone.end() && gone->second >= versionCrc.first) continue;
      const bool older = have < versionCrc.first;
      const bool damaged = have == versionCrc.first && ListingCrc(held->second.record) != versionCrc.second;
      // An id already waiting in `ask` is not counted again. The set is written with the origins,
      // and NetExport turns it into RESENDs.
      if ((older || damaged) && state.ask.insert(id).second) ++asked;
    }
    return removed;
  }

  // The listings and their files stay; Stage merely leaves the board out of the index and notes
  // its count in the origins.
  void Hide(const FtnAddress& origin) {
    RemoteBoard& board = Board(origin);
    hidden_.insert(origin);
    board.changed = true;
  }
  // With the listings cleared, Stage counts 0 and puts all of the board's files among those to
  // erase.
  void Remove(const FtnAddress& origin) {
    RemoteBoard& board = Board(origin);
    board.listings.clear();
    removed_.insert(origin);
    board.changed = true;
  }

  bool AnyChange() const {
    for (const auto& [origin, board] : boards_) {
      if (board.changed) return true;
    }
    return false;
  }

  // The new files staged, Temp.Idx written, and the plan that puts them in
  // place; Origins.dbk is staged by the caller.
  ReplacePlan Stage() {
    // Call this once, after the last change: it settles file numbers and also updates the origins,
    // so the origins file must be written after it.
    ReplacePlan plan;
    std::vector<IndexEntry> added;  // the changed boards' entries, after the rest
    std::set<std::string> changedNames;
    for (auto& [origin, board] : boards_) {
      if (board.changed) changedNames.insert(RemoteOwnerName(origin));
    }
    for (auto& [origin, board] : boards_) {
      if (!board.changed) continue;
      OriginState& state = origins_.Of(origin);
      const int count = static_cast<int>(board.listings.size());
      // A record number is taken when there is something to store; an unknown board with no
      // listings uses none.
      if (count > 0 && board.record < 0) board.record = FreeRecord();
      const std::string record = std::to_string(board.record);
      // Listings keep their files where they can; the rest fill the
      // numbers left free, so a delete moves one file, not every later one.
      std::vector<bool> taken(static_cast<std::size_t>(count) + 1, false);
      std::vector<HeldListing*> placing;
      for (auto& [id, held] : board.listings) {
        // With five files and the listing in 2 deleted, count is 4: files 1, 3 and 4 stay, the
        // listing in 5 is written as 2, and 5 is erased. A new or changed listing has slot 0 and
        // is placed here too.
        if (held.slot >= 1 && held.slot <= count && !taken[held.slot]) {
          taken[held.slot] = true;
        } else {
          placing.push_back(&held);
        }
      }
      int free = 1;
      // There are as many slots as listings, so the search for a free one ends at or before count.
      for (HeldListing* held : placing) {
        while (taken[free]) ++free;
        taken[free] = true;
        held->slot = free;
        const std::string name = ListingFileName(record, free);
        // Each pair is the staged file and the name it is to take; the old file of that name stays
        // until the plan is run.
        plan.renames.emplace_back(
            WriteListing(platform_, name, held->record, NameLookup::kExact, WriteMode::kStaged), name);
      }
      const bool hide = hidden_.count(origin) != 0;
      for (int n = count + 1; board.record >= 0 && n <= board.count; ++n) {
        plan.erased.push_back(ListingFileName(record, n));
      }
      if (removed_.count(origin) != 0) {
        // This drops the board's key, tombstones and pending parts along with the rest. `state`
        // refers to what is erased, so nothing after this may use it.
        origins_.origins.erase(origin);
      } else {
        // -1 means no record, or not hidden. A hidden board's number and count must be kept here,
        // since Board finds them nowhere else, and FreeRecord must not give the number away.
        state.record = count > 0 ? board.record : -1;
        state.hiddenCount = hide && count > 0 ? count : -1;
      }
      board.count = count;
      if (count > 0 && !hide) {
        IndexEntry entry;
        entry.userName = RemoteOwnerName(origin);
        entry.userRecord = record;
        entry.countLine = std::to_string(count);
        entry.listingCount = static_cast<int16_t>(count);
        added.push_back(entry);
      }
    }
    if (!plan.renames.empty()) {
      // The staged names have to be on the disk before the journal gets a plan that speaks of
      // them.
      if (int error = SyncDirectoryOf(platform_.Env().Files(), plan.renames.front().second)) {
        Fail(platform_, {error, "flush directory", "."});
      }
    }
    // The index as it stands but the changed boards' entries, read again
    // as it is copied.
    TextWriter temp(Checked(platform_));
    CreateTempIndex(temp);
    IndexScanner index(Checked(platform_));
    for (IndexEntry entry; index.Next(entry);) {
      // The old entries of changed boards are dropped here and their new ones follow at the end. A
      // board that was hidden or emptied gets none, which is how it leaves the index.
      if (changedNames.count(entry.userName) == 0) IndexCopy(temp, entry);
    }
    for (const IndexEntry& entry : added) IndexCopy(temp, entry);
    EndIndex(temp);
    if (int error = temp.Close()) Fail(platform_, {error, "write", kTempIndexFileName});
    if (int error = SyncDirectoryOf(platform_.Env().Files(), kTempIndexFileName)) {
      Fail(platform_, {error, "flush directory", "."});
    }
    return plan;
  }

 private:
  // The lowest reserved record no entry, hidden board or stray file has.
  int FreeRecord() {
    std::set<int> used;
    for (int record = network_.firstRecord; record <= network_.lastRecord; ++record) {
      if (record >= INT16_MIN && record <= INT16_MAX && usedRecords_[static_cast<uint16_t>(record)]) {
        used.insert(record);
      }
    }
    for (const auto& [origin, state] : origins_.origins) {
      if (state.record >= 0) used.insert(state.record);
    }
    // Stage sets board.record as soon as a number is given, so two new boards in one batch cannot
    // get the same one.
    for (const auto& [origin, board] : boards_) {
      if (board.record >= 0) used.insert(board.record);
    }
    for (int record = network_.firstRecord; record <= network_.lastRecord; ++record) {
      // The name of the first listing's file is tried as well, so a file left over from earlier is
      // not written over.
      if (used.count(record) == 0 &&
          !NameTaken(platform_.Env().Files(), ListingFileName(std::to_string(record), 1))) {
        return record;
      }
    }
    // Every reserved number is in use; there is nowhere to put the board, so the run ends before
    // the plan is journaled.
    Check(platform_, ENOSPC, "the record numbers [network] records reserves");
    EndProgram(ENOSPC);
  }

  Platform& platform_;
  const NetworkConfig& network_;
  OriginsFile& origins_;
  std::vector<bool> usedRecords_;  // by record number, as a 16-bit value
  std::map<std::string, std::pair<int, int>> remoteEntries_;  // name: record, count
  std::map<FtnAddress, RemoteBoard> boards_;
  // Filled by Hide and Remove and read by Stage, which handles such boards differently from those
  // that merely changed.
  std::set<FtnAddress> hidden_;
  std::set<FtnAddress> removed_;
};

// Which of `wanted` are the board's own listings' ids (of every entry that
// is not another board's), the index read as it is walked.
std::set<std::string> LocalIds(Platform& platform, const std::set<std::string>& wanted) {
  std::set<std::string> ids;
  ListingRecord record;
  IndexScanner index(Checked(platform));
  for (IndexEntry entry; index.Next(entry);) {
    if (RemoteOwnerOf(entry.userName)) continue;
    const std::string files = RecordNumberText(entry);
    for (int n = 1; n <= entry.listingCount; ++n) {
      ReadListing(platform, ListingFileName(files, n), record);
      // An id that was asked for but is not found here is answered by NetImport with a DELETE.
      if (!record.id.empty() && wanted.count(record.id) != 0) ids.insert(record.id);
    }
  }
  return ids;
}

// Built from the message and its number alone, with no time in it, so a second run gives the same
// line and Quarantine can recognise it.
std::string Describe(uint32_t number, const NetMessage& message) {
  std::string line = std::to_string(number) + ".msg from " + FtnAddressText(message.origin) + " " +
                     NetKindName(message.kind);
  if (const auto id = message.Field("Id")) line += " " + *id;
  return line;
}

}  // namespace

std::vector<std::string> QuarantinedMessages(FileSystem& files) {
  std::vector<std::string> lines;
  TextReader log(Unchecked(files));
  // A log that cannot be opened counts as an empty one.
  if (log.Open(kQuarantineLog) != 0) return lines;
  std::string line;
  while (!log.AtEnd()) {
    log.ReadLine(line);
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

NetImportOutcome NetImport(Platform& platform, const DoorConfig& config,
                           const NetworkConfig& network, int64_t now) {
  FileSystem& files = platform.Env().Files();
  NetImportOutcome outcome;
  std::string problem;
  std::optional<OriginsFile> read = ReadOriginsFile(files, problem);
  if (!read) {
    outcome.problem = problem;
    return outcome;
  }
  OriginsFile origins = std::move(*read);
  // Copied before the pending lists are cleared and keys are pinned, so the comparison further
  // down shows whether the origins file needs writing.
  const OriginsFile before = origins;
  const Mark mark = ReadMark(files, kAreaMarkFileName);
  if (!mark.problem.empty()) {
    outcome.problem = mark.problem;
    return outcome;
  }
  std::vector<uint32_t> numbers;
  if (int error = StoredMessageNumbers(files, network.areaPath, numbers)) {
    outcome.problem = network.areaPath + ": the area cannot be read (" + std::strerror(error) + ")";
    return outcome;
  }
  std::set<uint32_t> pending;
  for (auto& [address, state] : origins.origins) {
    pending.insert(state.pending.begin(), state.pending.end());
    // Emptied here and filled again below for STATEs that are still not whole, so numbers that are
    // done with drop out by themselves.
    state.pending.clear();
  }

  std::string keyProblem;
  const std::optional<NetKey> ownKey = ReadNetKeyFile(files, kNetKeyFileName, keyProblem);
  std::vector<Incoming> batch;
  uint64_t last = mark.value;
  for (uint32_t number : numbers) {
    // With the mark at 40, 37 pending and 37, 39, 41 and 42 in the area, 37, 41 and 42 are read
    // and `last` ends at 42. Taking the latest number as the highest relies on the list being in
    // ascending order.
    const bool fresh = number > mark.value;
    if (!fresh && pending.count(number) == 0) continue;
    if (fresh) last = number;
    const std::string path = StoredMessagePath(network.areaPath, number);
    StoredMessage stored;
    if (int error = ReadStoredMessage(files, path, stored); error != 0) {
      if (error == ENOENT) continue;  // the tosser's maintenance took it
      // A pending message was dealt with when it was new, so it is not quarantined or counted a
      // second time.
      if (fresh) {
        Quarantine(platform, number, "",
                   std::to_string(number) + ".msg: cannot be read (" + std::strerror(error) + ")");
        ++outcome.quarantined;
      }
      continue;
    }
    const ReadMessage message = DecodeNetMessage(stored.text);
    if (!message.isDialbook) continue;  // other traffic in the area
    std::string why = message.problem;
    if (why.empty() && message.message.origin == network.address) {
      // Ours, unless it is not signed with our key: then another wrote it.
      const bool signedByUs = ownKey && VerifyBytes(ownKey->publicKey, CanonicalText(message.message),
                                                    message.message.signature);
      // When signatures are not required, a message naming this board as its origin is passed over
      // without asking who wrote it.
      if (signedByUs || !network.signatures) continue;
      why = "it names this board as its origin, but is not signed with this board's key";
    }
    // May pin a key, so messages are checked in the order of their numbers: a later one in the
    // same run is already held to the key of the first.
    if (why.empty()) why = CheckMessage(message.message, network, origins);
    if (!why.empty()) {
      if (fresh) {
        Quarantine(platform, number, EncodeStoredMessage(stored),
                   Describe(number, message.message) + ": " + why);
        ++outcome.quarantined;
      }
      continue;
    }
    if (fresh) ++outcome.read;
    batch.push_back({number, message.message});
  }

  Batch store(platform, network, origins);
  std::set<std::string> resend;
  // STATE parts by board and STATE, each part's entries.
  struct StateParts {
    uint64_t upto = 0;
    int count = 0;
    std::map<int, std::vector<std::string>> parts;
    std::vector<uint32_t> numbers;
  };
  // Keyed by board and STATE, so parts of two STATEs do not mix. The map's order also applies a
  // board's lower-numbered STATE before a higher one.
  std::map<std::pair<FtnAddress, uint64_t>, StateParts> states;
  for (const Incoming& incoming : batch) {
    const NetMessage& message = incoming.message;
    OriginState& state = origins.Of(message.origin);
    // The later time is kept, so a clock set back does not make the board look silent for longer.
    state.heard = std::max(state.heard, now);
    // Marking the board changed is enough for Stage to give it an index entry again. It also keeps
    // the note from being repeated for the board's next message.
    if (state.hiddenCount >= 0 && !store.Board(message.origin).changed) {
      store.Board(message.origin).changed = true;  // heard again: back in the index
      outcome.notes.push_back(FtnAddressText(message.origin) + " is heard again: its listings are shown");
    }
    switch (message.kind) {
      case NetKind::kChange: {
        ListingRecord record;
        if (std::string bad = ListingFromFields(message, record); !bad.empty()) {
          // No test for a new message is needed, as pending holds the numbers of STATE parts
          // alone. The copy is encoded afresh because the queue keeps the decoded message, not the
          // stored bytes.
          Quarantine(platform, incoming.number, EncodeNetMessage(message),
                     Describe(incoming.number, message) + ": " + bad);
          ++outcome.quarantined;
          break;
        }
        if (store.Change(message.origin, *message.Field("Id"), Number(message.Field("Version")), &record)) {
          ++outcome.applied;
        }
        break;
      }
      case NetKind::kDelete:
        if (store.Change(message.origin, *message.Field("Id"), Number(message.Field("Version")), nullptr)) {
          ++outcome.applied;
        }
        break;
      case NetKind::kResend:
        // RESENDs are seen by all boards in the area; one addressed to another board is not
        // answered here. The set merges ids that several boards ask for.
        if (message.Field("To") == FtnAddressText(network.address)) {
          for (const auto& [key, value] : message.fields) {
            if (key == "Id" && IsListingId(value)) resend.insert(value);
          }
        }
        break;
      case NetKind::kState: {
        const std::string part = message.Field("Part").value_or("");
        const std::size_t slash = part.find('/');
        // "2/5" gives index 2 and count 5. Without a slash the count is 0 and the part is dropped.
        const uint64_t index = Number(part.substr(0, slash));
        const uint64_t count = slash == std::string::npos ? 0 : Number(part.substr(slash + 1));
        if (index == 0 || count == 0 || index > count) break;
        StateParts& parts = states[{message.origin, Number(message.Field("State"))}];
        parts.upto = Number(message.Field("Upto"));
        parts.count = static_cast<int>(count);
        std::vector<std::string>& lines = parts.parts[static_cast<int>(index)];
        // A part that arrives twice replaces its first copy instead of doubling the entries.
        lines.clear();
        for (const auto& [key, value] : message.fields) {
          if (key == "Listing") lines.push_back(value);
        }
        parts.numbers.push_back(incoming.number);
        break;
      }
    }
  }
  for (auto& [key, parts] : states) {
    const FtnAddress& origin = key.first;
    // Counts different part numbers. With parts 1 and 3 of 3 there are two, so both messages are
    // kept pending and read again with whatever arrives later.
    if (static_cast<int>(parts.parts.size()) != parts.count) {
      // Not whole yet: read again with the next batch.
      origins.Of(origin).pending.insert(parts.numbers.begin(), parts.numbers.end());
      continue;
    }
    std::map<std::string, std::pair<uint64_t, uint32_t>> entries;
    for (const auto& [index, lines] : parts.parts) {
      for (const std::string& line : lines) {
        // In "K7Q2M9XA 12 1A2B3C4D" the blanks are at 8 and 11: the id is the first 8 characters,
        // the version the 2 from 9, and the CRC starts at 12.
        const std::size_t first = line.find(' ');
        const std::size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
        if (second == std::string::npos) continue;
        const auto crc = HexBytes(line.substr(second + 1));
        if (!crc || crc->size() != 4) continue;
        // High byte first, as Hex32 writes it. Each byte passes through uint8_t, or one from 0x80
        // up could be sign-extended and spoil the bits above it.
        const uint32_t value = static_cast<uint32_t>(static_cast<uint8_t>((*crc)[0])) << 24 |
                               static_cast<uint32_t>(static_cast<uint8_t>((*crc)[1])) << 16 |
                               static_cast<uint32_t>(static_cast<uint8_t>((*crc)[2])) << 8 |
                               static_cast<uint32_t>(static_cast<uint8_t>((*crc)[3]));
        entries[line.substr(0, first)] = {Number(line.substr(first + 1, second - first - 1)), value};
      }
    }
    outcome.applied += store.State(origin, parts.upto, entries, outcome.asked);
  }
  // Silent boards: hidden, then removed, each said.
  std::vector<FtnAddress> known;
  // The addresses are copied because Board works on the same origins while the loop below runs.
  for (const auto& [address, state] : origins.origins) known.push_back(address);
  for (const FtnAddress& address : known) {
    const OriginState& state = origins.origins.at(address);
    if (address == network.address || state.heard == 0) continue;
    // Whole days: 27 days and 23 hours count as 27, one short of a limit of 28.
    const int64_t silent = (now - state.heard) / kDay;
    // Tested before hiding, so after a long gap between runs a board may be removed without having
    // been hidden first.
    if (silent >= network.removeAfterDays) {
      store.Remove(address);
      outcome.notes.push_back(FtnAddressText(address) + " silent for " + std::to_string(silent) +
                              " days: its listings are removed");
    } else if (silent >= network.hideAfterDays && state.hiddenCount < 0) {
      const RemoteBoard& board = store.Board(address);
      if (board.listings.empty()) continue;
      store.Hide(address);
      outcome.notes.push_back(FtnAddressText(address) + " silent for " + std::to_string(silent) +
                              " days: its " + std::to_string(board.listings.size()) +
                              " listings are hidden");
    }
  }

  std::vector<std::string> changeIds;
  std::vector<std::string> deleteIds;
  if (!resend.empty()) {
    const std::set<std::string> local = LocalIds(platform, resend);
    // An id no longer among the local listings is recorded as deleted, so the asking board gets a
    // DELETE instead of no answer.
    for (const std::string& id : resend) (local.count(id) != 0 ? changeIds : deleteIds).push_back(id);
  }
  const bool listingsChange = store.AnyChange();
  // New times, asks or pending parts alone also go through the journal, but then the bulletins are
  // left as they are.
  if (listingsChange || origins != before || !changeIds.empty() || !deleteIds.empty()) {
    ChangeJournal journal(files);
    if (int error = journal.Begin("NETIMPORT")) Fail(platform, {error, "create", kJournalFileName});
    if (int error = RecordOutbox(journal, changeIds, deleteIds)) {
      Fail(platform, {error, "write", kJournalFileName});
    }
    ReplacePlan plan = store.Stage();
    OutputFile file(files);
    if (int error = file.Create(kOriginsFileName, WriteMode::kStaged, NameLookup::kExact)) {
      Fail(platform, {error, "create", kOriginsFileName});
    }
    (void)file.Write(EncodeOriginsFile(origins));  // a failure is kept for Close
    if (int error = file.Close()) Fail(platform, {error, "write", kOriginsFileName});
    // The origins travel in the same plan as the listings, so tombstones, records and files take
    // effect together.
    plan.renames.emplace_back(file.stagedPath(), kOriginsFileName);
    if (int error = SyncDirectoryOf(files, kOriginsFileName)) {
      Fail(platform, {error, "flush directory", "."});
    }
    // On record before the first rename, so that a run killed among the steps leaves behind the
    // list of what it was doing.
    if (int error = journal.Append(JournalRecordType::kReplacePlan, EncodeReplacePlan(plan))) {
      Fail(platform, {error, "write", kJournalFileName});
    }
    if (const StepFailure failure = RunReplaceSteps(files, plan); failure.error != 0) Fail(platform, failure);
    if (listingsChange) {
      ListingRecord scratch;
      // Done before the journal is ended, so a kill while the bulletins are written still leaves
      // the journal standing.
      RewriteBulletins(platform, config, scratch);
    }
    if (int error = journal.End()) Fail(platform, {error, "erase", kJournalFileName});
  }
  // Last of all: a run stopped earlier reads the same messages again, and versions already held
  // are then refused by Change. The mark also moves over foreign and quarantined messages, so they
  // are not looked at again.
  if (last != mark.value) {
    if (int error = WriteMark(files, kAreaMarkFileName, last)) {
      Fail(platform, {error, "write", kAreaMarkFileName});
    }
  }
  return outcome;
}

}  // namespace dialbook
