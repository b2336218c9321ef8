#include "store/sysop_changes.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <set>

#include "bulletins/exports_config.h"
#include "bulletins/rewrite_bulletins.h"
#include "doorio/checked.h"
#include "doorio/decoders/shell_text.h"
#include "doorio/file_ops.h"
#include "doorio/program_end.h"
#include "doorio/text_file.h"
#include "listings/board_check.h"
#include "listings/counted_listings.h"
#include "listings/ftn_address.h"
#include "doorio/decoders/cp437.h"
#include "doorio/decoders/shell_text.h"
#include "doorio/decoders/utf8.h"
#include "doorio/file_system.h"
#include "listings/listing_dates.h"
#include "listings/listing_fields.h"
#include "listings/listing_files.h"
#include "listings/listing_ids.h"
#include "listings/stable_id.h"
#include "listings/user_index.h"
#include "doorio/file_system.h"
#include "store/changes/batch_steps.h"
#include "store/changes/change_journal.h"
#include "store/changes/id_change.h"
#include "store/changes/outbox.h"
#include "store/import_matches.h"

namespace dialbook {
namespace {

// As a caller's change fails: the report on the sysop's screen, the errno
// as exit code.
[[noreturn]] void Fail(Platform& platform, const StepFailure& failure) {
  Check(platform, failure.error, failure.file + " (" + failure.call + ")");
  EndProgram(ExitCodeForError(failure.error));  // an error 0 is never passed
}

// The index walked as it is read (the change lock is held, so it stands
// still between walks).
IndexWalk WalkIndex(Platform& platform) {
  return [&platform](const std::function<void(const IndexEntry&)>& each) {
    IndexScanner index(Checked(platform));
    for (IndexEntry entry; index.Next(entry);) each(entry);
  };
}

void SetCount(IndexEntry& entry, int count) {
  entry.listingCount = static_cast<int16_t>(count);
  entry.countLine = std::to_string(count);
}

// Temp.Idx from the index as it stands, every line as it is but the counts
// of the entries at the positions `counts` names; an entry given 0 leaves
// the index. Complete and flushed, its name on the disk too.
void WriteNewIndex(Platform& platform, const std::map<std::size_t, int>& counts) {
  FileSystem& files = platform.Env().Files();
  TextWriter temp(Checked(platform));
  CreateTempIndex(temp);
  IndexScanner index(Checked(platform));
  std::size_t position = 0;
  for (IndexEntry entry; index.Next(entry); ++position) {
    if (const auto count = counts.find(position); count != counts.end()) {
      if (count->second == 0) continue;
      SetCount(entry, count->second);
    }
    IndexCopy(temp, entry);
  }
  EndIndex(temp);
  if (int error = temp.Close()) Fail(platform, {error, "write", kTempIndexFileName});
  if (int error = SyncDirectoryOf(files, kTempIndexFileName)) Fail(platform, {error, "flush directory", "."});
}

// The journal begun for `operation`, or the program ended.
void BeginJournal(Platform& platform, ChangeJournal& journal, const char* operation) {
  if (int error = journal.Begin(operation)) Fail(platform, {error, "create", kJournalFileName});
}

// A bulletin that no change could write, found with the journal begun and
// before anything is stored: the journal goes again, the line is kept.
bool Refused(Platform& platform, ChangeJournal& journal, ChangeOutcome& outcome,
             const DoorConfig& config) {
  outcome.unwritableBulletin = UncreatableBulletin(journal.files(), config);
  if (outcome.unwritableBulletin.empty()) return false;
  if (int error = journal.End()) Fail(platform, {error, "erase", kJournalFileName});
  return true;
}

void Commit(Platform& platform, ChangeJournal& journal, JournalRecordType type,
            const std::string& payload) {
  if (int error = journal.Append(type, payload)) Fail(platform, {error, "write", kJournalFileName});
}

void Finish(Platform& platform, const DoorConfig& config, ChangeJournal& journal) {
  ListingRecord scratch;
  RewriteBulletins(platform, config, scratch);
  if (int error = journal.End()) Fail(platform, {error, "erase", kJournalFileName});
}

// The listings written before ids existed get theirs first, in a change of
// their own; the ids in use.
StableIdSet GiveIds(Platform& platform) {
  IdsInUse ids = GiveIdsToOldListings(platform);
  if (ids.failure.error != 0) Fail(platform, ids.failure);
  return std::move(ids.ids);
}

// `utf8` as the CP437 a listing file holds, or nothing with `fault` set:
// "character 3 (U+4E2D) is not in CP437".
std::optional<std::string> Cp437Value(std::string_view utf8, std::string& fault) {
  std::string text;
  Utf8Decoder decoder;
  int position = 0;
  for (char byte : utf8) {
    const Utf8Decoder::Result result = decoder.Push(static_cast<uint8_t>(byte));
    if (!result.complete) continue;
    ++position;
    const char32_t ch = result.character;
    if (ch < 0x80) {
      text += static_cast<char>(ch);  // a control character is the field check's to name
    } else if (const int upper = Cp437UpperByte(ch); upper >= 0) {
      text += static_cast<char>(upper);
    } else {
      fault = "character " + std::to_string(position) + " is not in CP437";
      return std::nullopt;
    }
  }
  if (decoder.waiting()) {
    fault = "it ends inside a UTF-8 character";
    return std::nullopt;
  }
  return text;
}

// The field names, for a sysop who gave one that is not.
std::string FieldNames() {
  std::string names;
  for (const ListingField& field : ListingFields()) {
    names += (names.empty() ? "" : " ") + std::string(field.name);
  }
  return names;
}

}  // namespace

ChangeOutcome EditListingFields(Platform& platform, const DoorConfig& config,
                                const std::string& id, const std::vector<std::string>& edits) {
  FileSystem& files = platform.Env().Files();
  ChangeOutcome outcome;
  outcome.unreadableIndex = IndexProblem(files);
  if (!outcome.unreadableIndex.empty()) return outcome;
  const FoundListings found = FindListings(files, WalkIndex(platform), {id});
  outcome.problems = found.problems;
  outcome.byPosition = found.byPosition;
  if (!outcome.problems.empty()) return outcome;
  const ListingId where = found.found.at(0).id;
  // Only the board a listing came from changes it.
  if (const auto origin = RemoteOwnerOf(found.found[0].owner.userName)) {
    outcome.problems.push_back(found.found[0].given + " is a listing of " + FtnAddressText(*origin) +
                               ", which only that board changes");
    return outcome;
  }
  const std::string listing = ResolveName(files, ListingFileName(where.record, where.number));
  ListingRecord record;
  ReadListing(platform, listing, record);
  for (const std::string& edit : edits) {
    const std::size_t equals = edit.find('=');
    const std::string name = edit.substr(0, equals);
    const ListingField* field = FindListingField(name);
    if (equals == std::string::npos || field == nullptr) {
      outcome.problems.push_back(
          ShellUtf8(edit) + ": not FIELD=VALUE with one of the fields: " + FieldNames());
      continue;
    }
    std::string fault;
    const std::optional<std::string> value = Cp437Value(edit.substr(equals + 1), fault);
    if (!value) {
      outcome.problems.push_back(name + ": " + fault);
    } else if (const std::string problem = FieldProblemLine(*field, *value); !problem.empty()) {
      outcome.problems.push_back(problem);
    } else {
      SetField(*field, record, *value);
    }
  }
  if (!outcome.problems.empty()) return outcome;

  GiveIds(platform);
  ChangeJournal journal(files);
  BeginJournal(platform, journal, "EDIT");
  if (Refused(platform, journal, outcome, config)) return outcome;
  // The id as the file holds it now (given just now, perhaps); the form's
  // fields and the addresses as edited.
  ListingRecord current;
  ReadListing(platform, listing, current);
  record.id = current.id;
  record.updated = TodayUtc();
  if (int error = RecordOutbox(journal, {record.id}, {})) Fail(platform, {error, "write", kJournalFileName});
  std::string end;
  if (int error = FollowLinks(files, listing, end)) Fail(platform, {error, "open", listing});
  const std::string staged =
      WriteListing(platform, listing, record, NameLookup::kExact, WriteMode::kStaged);
  if (int error = files.Rename(staged, end)) Fail(platform, {error, "rename", staged});
  if (int error = SyncDirectoryOf(files, end)) Fail(platform, {error, "flush directory", DirectoryOf(end)});
  Finish(platform, config, journal);
  outcome.edited = record;
  outcome.editedName = where.record + "-" + std::to_string(where.number);
  return outcome;
}

ChangeOutcome RemoveListings(Platform& platform, const DoorConfig& config,
                             const std::vector<std::string>& ids) {
  FileSystem& files = platform.Env().Files();
  ChangeOutcome outcome;
  outcome.unreadableIndex = IndexProblem(files);
  if (!outcome.unreadableIndex.empty()) return outcome;
  const FoundListings found = FindListings(files, WalkIndex(platform), ids);
  outcome.problems = found.problems;
  // Only the board a listing came from changes it; here it is never removed.
  for (const FoundListing& listing : found.found) {
    if (const auto origin = RemoteOwnerOf(listing.owner.userName)) {
      outcome.problems.push_back(listing.id.record + "-" + std::to_string(listing.id.number) +
                                 " is a listing of " + FtnAddressText(*origin) +
                                 ", which only that board changes");
    }
  }
  outcome.byPosition = found.byPosition;
  if (!outcome.problems.empty() || found.found.empty()) return outcome;

  std::vector<std::string> removedIds;  // for the outbox
  std::map<std::size_t, std::vector<int>> byOwner;  // entry position: its listings removed
  std::map<std::size_t, IndexEntry> owners;          // entry position: the entry
  for (const FoundListing& listing : found.found) {
    owners.emplace(listing.entry, listing.owner);
    ListingRecord record;
    (void)TryReadListing(files, ListingFileName(listing.id.record, listing.id.number), record);  // no id: none to send
    if (!record.id.empty()) removedIds.push_back(record.id);
    byOwner[listing.entry].push_back(listing.id.number);
    outcome.removed.emplace_back(
        listing.given, ReadListingName(files, ListingFileName(listing.id.record, listing.id.number)));
  }
  RemovePlan plan;
  // An owner left with none leaves the index (a count of 0), as Delete
  // drops a caller's entry; an entry that held none before is not this
  // change's to drop.
  std::map<std::size_t, int> counts;
  for (auto& [position, removed] : byOwner) {
    std::sort(removed.begin(), removed.end());
    const IndexEntry& owner = owners.at(position);
    plan.owners.push_back({RecordNumberText(owner), removed, owner.listingCount});
    counts[position] = owner.listingCount - static_cast<int>(removed.size());
  }
  // The moves need every later listing: a counted file that is missing is
  // a damaged list, not changed further.
  if (const std::string missing = MissingForRemove(files, plan, {}); !missing.empty()) {
    Fail(platform, {ENOENT, "open", missing});
  }
  GiveIds(platform);
  ChangeJournal journal(files);
  BeginJournal(platform, journal, "REMOVE");
  if (Refused(platform, journal, outcome, config)) return outcome;
  WriteNewIndex(platform, counts);
  if (int error = RecordOutbox(journal, {}, removedIds)) Fail(platform, {error, "write", kJournalFileName});
  Commit(platform, journal, JournalRecordType::kRemovePlan, EncodeRemovePlan(plan));
  if (const StepFailure failure = RunRemoveSteps(journal, plan, {}); failure.error != 0) {
    Fail(platform, failure);
  }
  Finish(platform, config, journal);
  return outcome;
}

ChangeOutcome ImportListings(Platform& platform, const DoorConfig& config,
                             const ImportReplay& replay) {
  FileSystem& files = platform.Env().Files();
  ChangeOutcome outcome;
  outcome.unreadableIndex = IndexProblem(files);
  if (!outcome.unreadableIndex.empty()) return outcome;
  const IndexWalk index = WalkIndex(platform);
  StableIdSet ids = GiveIds(platform);
  // What each listing of the file is here: new (counted for its owner),
  // the update of the listing of its id, or left as that listing stands.
  ImportMatches matches(Checked(platform));
  ImportOwners owners;
  std::size_t position = 0;
  std::vector<std::pair<std::string, int>> updates;  // the listing files rewritten
  replay([&](ImportedListing&& listing) {
    ++position;
    PresentListing present;
    switch (matches.Classify(listing.listing, present)) {
      case ImportMatches::Kind::kUpdate:
        updates.emplace_back(present.record, present.number);
        return;
      case ImportMatches::Kind::kLeft:
        ++outcome.left;
        return;
      case ImportMatches::Kind::kNew:
        break;
    }
    if (const std::optional<std::string> duplicate = matches.Duplicates(listing.listing)) {
      outcome.problems.push_back("listing " + std::to_string(position) + ": \"" +
                                 ShellText(listing.listing.boardName) + "\" duplicates " +
                                 *duplicate + ", already here");
      return;
    }
    owners.Count(listing, position);
  });
  for (std::string& problem : owners.Check(index)) outcome.problems.push_back(std::move(problem));
  owners.ForEachName([&outcome](std::string_view name, std::size_t firstPosition) {
    if (RemoteOwnerOf(name)) {
      outcome.problems.push_back("listing " + std::to_string(firstPosition) + ": the owner \"" +
                                 ShellText(name) + "\" names another board's entry");
    }
  });
  if (!outcome.problems.empty()) return outcome;
  // The same file again: nothing to do, and nothing is written.
  if (owners.listings() == 0 && updates.empty()) return outcome;

  ChangeJournal journal(files);
  BeginJournal(platform, journal, "IMPORT");
  if (Refused(platform, journal, outcome, config)) return outcome;
  // Temp.Idx: each listing under its owner's entry (the first of that name,
  // as Add finds a caller's), a new owner's entry at the end, in the order
  // the file first names them.
  {
    TextWriter temp(Checked(platform));
    CreateTempIndex(temp);
    index([&](const IndexEntry& entry) { IndexCopy(temp, owners.Updated(entry)); });
    owners.ForEachNewEntry([&temp](const IndexEntry& entry) { IndexCopy(temp, entry); });
    EndIndex(temp);
    if (int error = temp.Close()) Fail(platform, {error, "write", kTempIndexFileName});
  }
  // Each new listing under its staged name as the owner's next, and each
  // update beside the listing it replaces, read from the file again; all
  // of them made durable together. Their ids go to the outbox only where
  // the directory is shared.
  const bool shared = OutboxKept(files);
  std::vector<std::string> addedIds;
  AddDeletedOutboxIds(files, ids);  // a new id is never one another board keeps a tombstone for
  bool agrees = true;
  std::size_t updated = 0;
  GivenIds given;
  matches.Restart();
  replay([&](ImportedListing&& listing) {
    std::string record;
    int number = 0;
    PresentListing present;
    ListingRecord& written = listing.listing;
    const ImportMatches::Kind kind = matches.Classify(written, present);
    if (kind == ImportMatches::Kind::kLeft) return;
    if (kind == ImportMatches::Kind::kUpdate) {
      if (updated == updates.size() || updates[updated] != std::make_pair(present.record, present.number)) {
        agrees = false;
        return;
      }
      ++updated;
      record = present.record;
      number = present.number;
      // What the door keeps that the file does not give stays as it was.
      ListingRecord old;
      if (TryReadListing(files, ListingFileName(record, number), old)) {
        written.otherLines = old.otherLines;
        if (written.created.empty()) written.created = old.created;
      }
    } else {
      if (!agrees || !owners.Number(listing, record, number)) {
        agrees = false;
        return;
      }
      // A listing new to this board gets an id of its own, as Add gives one:
      // none another listing here has, nor one this import gave.
      if (written.id.empty() || ids.Contains(written.id) || given.Contains(written.id)) {
        do {
          written.id = NewStableId(ids);
        } while (given.Contains(written.id));
      }
      given.Insert(written.id);
    }
    if (shared) addedIds.push_back(written.id);
    WriteListing(platform, ImportStagedName(record, number), written, NameLookup::kExact,
                 WriteMode::kBatch);
  });
  if (updated != updates.size()) agrees = false;
  std::string plan;
  owners.ForEachPlaced([&plan](const NewListings& listings) { AppendImportRange(plan, listings); });
  for (const auto& [record, number] : updates) AppendImportRange(plan, {record, number, number});
  if (!agrees || !owners.AllNumbered()) {
    // Nothing is journalled: what was written is the scrap of a change
    // that never happened, cleared here as recovery would clear it.
    owners.ForEachPlaced([&files](const NewListings& listings) {
      for (int n = listings.first; n <= listings.last; ++n) {
        (void)files.Unlink(ImportStagedName(listings.record, n));  // most may not exist
      }
    });
    for (const auto& [record, number] : updates) {
      (void)files.Unlink(ImportStagedName(record, number));  // may not exist
    }
    (void)files.Unlink(kTempIndexFileName);  // a next change clears it too
    if (int error = journal.End()) Fail(platform, {error, "erase", kJournalFileName});
    outcome.problems = {"the file changed while it was read; nothing was added"};
    return outcome;
  }
  const std::size_t added = owners.listings();
  outcome.updated = static_cast<int>(updates.size());
  owners = ImportOwners();  // held no longer than needed
  if (int error = SyncFileSystemOf(files, kTempIndexFileName)) {
    Fail(platform, {error, "flush", "the new listings"});
  }
  if (int error = RecordOutbox(journal, addedIds, {})) Fail(platform, {error, "write", kJournalFileName});
  Commit(platform, journal, JournalRecordType::kImportRanges, plan);
  if (const StepFailure failure = RunImportSteps(files, plan); failure.error != 0) Fail(platform, failure);
  Finish(platform, config, journal);
  outcome.added = static_cast<int>(added);
  return outcome;
}

int StoreCheckResults(Platform& platform, const DoorConfig& config,
                      const std::vector<CheckedBoard>& boards, const std::string& today) {
  FileSystem& files = platform.Env().Files();
  if (boards.empty()) return 0;
  GiveIds(platform);
  // Where each listing checked is now: by its id, and the counted files
  // (each read once, under the first entry that counts it). Only the
  // checked boards' ids are kept, never every listing's.
  std::set<std::string> checkedIds;
  for (const CheckedBoard& board : boards) {
    if (!board.id.empty()) checkedIds.insert(board.id);
  }
  std::map<std::string, std::string> fileOfId;
  CountedListings counted;
  {
    IndexScanner index(Checked(platform));
    IndexEntry entry;
    ListingRecord record;
    while (index.Next(entry)) {
      const std::optional<RecordNumber> number = EntryRecordNumber(entry);
      if (!number) continue;  // such an entry counts no listing files
      for (int n = counted.Count(*number, entry.listingCount); n <= entry.listingCount; ++n) {
        const std::string name = ListingFileName(number->Text(), n);
        if (!TryReadListing(files, name, record)) continue;
        if (checkedIds.count(record.id) != 0) fileOfId.emplace(record.id, name);
      }
    }
  }
  ChangeJournal journal(files);
  BeginJournal(platform, journal, "VERIFY");
  std::vector<AddPlan> plans;
  std::set<std::string> done;
  ListingRecord record;
  for (const CheckedBoard& board : boards) {
    std::string name;
    if (!board.id.empty()) {
      const auto found = fileOfId.find(board.id);
      if (found != fileOfId.end()) name = found->second;
    } else if (counted.Counts(board.file)) {
      name = board.file;
    }
    if (name.empty() || !done.insert(name).second) continue;
    const std::string listing = ResolveName(files, name);
    record = ListingRecord{};
    if (!TryReadListing(files, listing, record)) continue;
    if (board.id.empty() && record.boardName != board.boardName) continue;
    RecordCheck(record, board.answered, today);
    plans.push_back(
        {WriteListing(platform, listing, record, NameLookup::kExact, WriteMode::kStaged), listing});
  }
  if (plans.empty()) {
    if (int error = journal.End()) Fail(platform, {error, "erase", kJournalFileName});
    return 0;
  }
  if (int error = SyncDirectoryOf(files, plans.front().listing)) {
    Fail(platform, {error, "flush directory", "."});
  }
  // The steps of the ids' change: whole new files, each renamed over its
  // listing, which recovery finishes from wherever they stand.
  Commit(platform, journal, JournalRecordType::kIdsPlan, EncodeIdsPlan(plans));
  if (const StepFailure failure = RunIdSteps(files, plans); failure.error != 0) Fail(platform, failure);
  Finish(platform, config, journal);
  return static_cast<int>(plans.size());
}

ChangeOutcome ImportListings(Platform& platform, const DoorConfig& config,
                             const std::vector<ImportedListing>& listings) {
  return ImportListings(platform, config,
                        [&listings](const std::function<void(ImportedListing&&)>& each) {
                          for (ImportedListing listing : listings) each(std::move(listing));
                        });
}

}  // namespace dialbook
