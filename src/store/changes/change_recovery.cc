#include "store/changes/change_recovery.h"

#include <sys/stat.h>

#include <cerrno>
#include <set>

#include "bulletins/exports_config.h"
#include "bulletins/rewrite_bulletins.h"
#include "doorio/checked.h"
#include "doorio/door_io.h"
#include "doorio/file_ops.h"
#include "doorio/file_system.h"
#include "doorio/program_end.h"
#include "listings/listing_files.h"
#include "listings/listing_record.h"
#include "listings/user_index.h"
#include "store/changes/add_steps.h"
#include "store/changes/batch_steps.h"
#include "store/changes/change_journal.h"
#include "store/changes/change_lock.h"
#include "store/changes/delete_steps.h"
#include "listings/listing_names.h"
#include "store/changes/id_change.h"
#include "store/changes/outbox.h"
#include "store/changes/plan_listings.h"
#include "store/changes/replace_steps.h"

namespace dialbook {
namespace {

constexpr const char* kRemoveAdvice =
    "; check Users.Idx and the listing files, then remove Dialbook.jnl";

Recovery Failed(std::string reason) { return {false, std::move(reason)}; }

Recovery CallFailed(const StepFailure& failure) {
  return Failed(FailureReport(failure.error, failure.file) + " (" + failure.call +
                ") while finishing the change cut short");
}

// Every listing's staged copy and moving name in the installation, which
// only a change under the lock makes and only its journal vouches for: with
// the lock held and no journal naming them (none, or one finished), scrap.
// `removed` tells whether there were any.
StepFailure RemoveStagedListings(FileSystem& files, bool& removed) {
  removed = false;
  // Only the staged ones are kept, and removed once the reading is done.
  std::vector<std::string> names;
  if (int error = files.EachInDirectory(".", [&names](const std::string& name) {
        if (!ListingStagedAs(name).empty()) names.push_back(name);
        return true;
      })) {
    return {error, "read directory", "."};
  }
  for (const std::string& name : names) {
    if (int error = files.Unlink(name); error != 0 && error != ENOENT) {
      return {error, "erase", name};
    }
    removed = true;
  }
  return {};
}

// The half-written listing files and bulletins of the killed door, and its
// Temp.Idx. Every one of them is written under the change lock, which we hold.
StepFailure RemoveScrap(FileSystem& files, const DoorConfig& config) {
  if (NameTaken(files, kTempIndexFileName)) {
    if (int error = files.Unlink(kTempIndexFileName); error != 0 && error != ENOENT) {
      return {error, "erase", kTempIndexFileName};
    }
  }
  bool removed;
  if (StepFailure failure = RemoveStagedListings(files, removed); failure.error != 0) return failure;
  if (int error = RemoveStaleReplacements(files, 
          ".", [](std::string_view target) { return SameName(target, kOriginsFileName); })) {
    return {error, "erase", std::string("a half-written ") + kOriginsFileName};
  }
  // The bulletins and every output: a half-written copy that cannot be
  // removed keeps the journal, so the next start or change tries again.
  std::vector<std::string> written = {config.fullBulletinPath, config.shortBulletinPath};
  for (const ExportTarget& output : LoadExports(files, config).outputs) written.push_back(output.path);
  for (const std::string& bulletin : written) {
    std::string end;
    if (bulletin.empty() || FollowLinks(files, ResolveName(files, bulletin), end) != 0) continue;
    // A device (/dev/null) is written directly: nothing beside it is ours.
    struct stat info;
    if (files.Stat(end, info, true) == 0 && !S_ISREG(info.st_mode)) continue;
    const std::string dir = DirectoryOf(end);
    const std::string base = end.substr(end.rfind('/') == std::string::npos ? 0 : end.rfind('/') + 1);
    if (int error = RemoveStaleReplacements(files, 
            dir, [&base](std::string_view target) { return SameName(target, base); })) {
      return {error, "erase", "a half-written " + base};
    }
    if (int error = files.SyncDirectory(dir)) return {error, "flush directory", dir};
  }
  if (int error = files.SyncDirectory(".")) return {error, "flush directory", "."};
  return {};
}

// The journaled plan: Add's, Delete's, --import's or --remove's, or none.
const JournalRecord* PlanOf(const JournalOnDisk& journal, bool& moved) {
  moved = false;
  const JournalRecord* plan = nullptr;
  for (const JournalRecord& record : journal.contents.records) {
    if (record.type == JournalRecordType::kAddPlan || record.type == JournalRecordType::kDeletePlan ||
        record.type == JournalRecordType::kImportPlan ||
        record.type == JournalRecordType::kImportRanges ||
        record.type == JournalRecordType::kRemovePlan ||
        record.type == JournalRecordType::kIdsPlan ||
        record.type == JournalRecordType::kReplacePlan) {
      plan = &record;
    }
    moved = moved || record.type == JournalRecordType::kDeleteMoved;
  }
  return plan;
}

// The owners whose first round of --remove's moves the journal records.
std::set<std::string> MovedRecords(const JournalOnDisk& journal) {
  std::set<std::string> moved;
  for (const JournalRecord& record : journal.contents.records) {
    if (record.type == JournalRecordType::kDeleteMoved) moved.insert(record.payload);
  }
  return moved;
}

// Why a journaled Delete cannot be finished: round one needs every listing
// it has not moved yet. "" when it can.
std::string MissingForRecovery(FileSystem& files, const JournalOnDisk& journal) {
  bool moved;
  const JournalRecord* plan = PlanOf(journal, moved);
  if (plan != nullptr && plan->type == JournalRecordType::kRemovePlan) {
    const std::optional<RemovePlan> remove = DecodeRemovePlan(plan->payload);
    const std::string missing = remove ? MissingForRemove(files, *remove, MovedRecords(journal)) : "";
    if (missing.empty()) return "";
    return missing +
           ": missing, so the --remove cut short cannot be finished; restore it, or mend "
           "Users.Idx and the listing files by hand and remove Dialbook.jnl";
  }
  if (plan == nullptr || plan->type != JournalRecordType::kDeletePlan || moved) return "";
  const std::optional<DeletePlan> del = DecodeDeletePlan(plan->payload);
  if (!del) return "";
  for (int n = del->choice; n < del->count; ++n) {
    if (!NameTaken(files, MovingName(del->record, n)) &&
        !FileExists(files, ListingFileName(del->record, n + 1))) {
      return ListingFileName(del->record, n + 1) +
             ": missing, so the Delete cut short cannot be finished; restore it, or mend "
             "Users.Idx and the listing files by hand and remove Dialbook.jnl";
    }
  }
  return "";
}

// Text from a journal, which anyone may have written, as the sysop's
// terminal is to show it: every byte outside printable ASCII as \xHH (no
// line end, escape sequence or UTF-8 control of it reaches the terminal),
// and no more than the first kShownBytes.
constexpr std::size_t kShownBytes = 64;
std::string Quoted(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown = "\"";
  for (std::size_t i = 0; i < text.size() && i < kShownBytes; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      shown.push_back(static_cast<char>(byte));
    } else {
      shown.append("\\x").append(1, kHex[byte >> 4]).append(1, kHex[byte & 15]);
    }
  }
  if (text.size() > kShownBytes) shown += "...";
  return shown + "\"";
}

// The first name in Add's plans that is not one of the door's own files, or "".
std::string ForeignName(const std::vector<AddPlan>& plans) {
  for (const AddPlan& plan : plans) {
    if (!IsListingFileName(plan.listing)) return Quoted(plan.listing);
    if (!IsStagedListingName(plan.staged, plan.listing)) return Quoted(plan.staged);
  }
  return "";
}

std::string ForeignRecord(std::string_view record) {
  return IsRecordNumberText(record) ? "" : "the record " + Quoted(record);
}

// The first name in the plan that is not a listing file, Origins.dbk or the
// staged copy of one of them, or "".
std::string ForeignInReplace(const ReplacePlan& plan) {
  for (const auto& [staged, target] : plan.renames) {
    if (target == kOriginsFileName) {
      const std::string_view mark = std::string_view(staged).substr(std::min(staged.size(), target.size()));
      if (!staged.starts_with(target) || !mark.starts_with(kReplacementMark) ||
          mark.size() != kReplacementMark.size() + 6) {
        return Quoted(staged);
      }
      continue;
    }
    if (!IsListingFileName(target)) return Quoted(target);
    if (!IsStagedListingName(staged, target)) return Quoted(staged);
  }
  for (const std::string& name : plan.erased) {
    if (!IsListingFileName(name)) return Quoted(name);
  }
  return "";
}

// Whose a record of the journal is, as the sysop is told.
const char* WhoseRecord(JournalRecordType type) {
  switch (type) {
    case JournalRecordType::kAddPlan:
      return "Add's";
    case JournalRecordType::kIdsPlan:
      return "the ids'";
    case JournalRecordType::kImportPlan:
    case JournalRecordType::kImportRanges:
      return "--import's";
    case JournalRecordType::kDeletePlan:
    case JournalRecordType::kDeleteMoved:
      return "Delete's";
    case JournalRecordType::kRemovePlan:
      return "--remove's";
    case JournalRecordType::kReplacePlan:
      return "--net-import's";
    case JournalRecordType::kBegin:
    case JournalRecordType::kOutbox:
      break;
  }
  return "the change's";
}

// What in the journaled plan names something other than the door's own
// files in the installation ("" when nothing does, or there is no plan):
// such a journal is damage, whoever wrote it, and nothing it names is touched.
std::string ForeignInPlan(const JournalOnDisk& journal, std::string& whose) {
  for (const JournalRecord& record : journal.contents.records) {
    std::string foreign;
    whose = WhoseRecord(record.type);
    switch (record.type) {
      case JournalRecordType::kBegin:
        break;
      case JournalRecordType::kAddPlan:
        if (const std::optional<AddPlan> add = DecodeAddPlan(record.payload)) {
          foreign = ForeignName({*add});
        }
        break;
      case JournalRecordType::kIdsPlan:
        if (const auto ids = DecodeIdsPlan(record.payload)) foreign = ForeignName(*ids);
        break;
      case JournalRecordType::kImportPlan:
        if (const auto adds = DecodeImportPlan(record.payload)) foreign = ForeignName(*adds);
        break;
      case JournalRecordType::kImportRanges: {
        // Each line's first word is the record that names its files.
        std::string_view rest = record.payload;
        while (foreign.empty() && !rest.empty()) {
          const std::optional<std::string_view> line = PayloadLine(rest);
          if (!line) break;
          foreign = ForeignRecord(line->substr(0, line->find(' ')));
        }
        break;
      }
      case JournalRecordType::kDeletePlan:
        if (const std::optional<DeletePlan> del = DecodeDeletePlan(record.payload)) {
          foreign = ForeignRecord(del->record);
        }
        break;
      case JournalRecordType::kRemovePlan:
        if (const std::optional<RemovePlan> remove = DecodeRemovePlan(record.payload)) {
          for (const RemovedListings& owner : remove->owners) {
            if (foreign.empty()) foreign = ForeignRecord(owner.record);
          }
        }
        break;
      case JournalRecordType::kDeleteMoved:
        if (!record.payload.empty()) foreign = ForeignRecord(record.payload);
        break;
      case JournalRecordType::kOutbox:
        break;  // ids, not names of files
      case JournalRecordType::kReplacePlan:
        if (const std::optional<ReplacePlan> replace = DecodeReplacePlan(record.payload)) {
          foreign = ForeignInReplace(*replace);
        }
        break;
    }
    if (!foreign.empty()) return foreign;
  }
  return "";
}

// Why the journal is not to be acted on at all: damaged, or naming what is
// not the door's. "" when it may be.
std::string JournalDamage(FileSystem& files, const JournalOnDisk& journal) {
  if (!journal.contents.damage.empty()) {
    return std::string(kJournalFileName) + ": " + journal.contents.damage +
           ", so the change it records cannot be finished safely" + kRemoveAdvice;
  }
  std::string whose;
  if (const std::string foreign = ForeignInPlan(journal, whose); !foreign.empty()) {
    return std::string(kJournalFileName) + ": " + whose + " record names " + foreign +
           ", which is not one of the door's own files, so nothing it names is touched" +
           kRemoveAdvice;
  }
  // Names of the door's own, but perhaps of listings the change is not
  // about: a plan must fit what the indexes count.
  bool moved;
  const JournalRecord* plan = PlanOf(journal, moved);
  if (plan == nullptr) return "";
  const PlanFit fit = CheckPlanListings(files, *plan);
  if (fit.error != 0) return FailureReport(fit.error, fit.file);
  if (fit.mismatch.empty()) return "";
  return std::string(kJournalFileName) + ": " + WhoseRecord(plan->type) + " record does not fit the index: " +
         fit.mismatch + ", so nothing it names is touched" + kRemoveAdvice;
}

// The journaled plan carried out, or nothing when there is none to finish.
Recovery FinishPlan(FileSystem& files, const JournalOnDisk& journal) {
  const std::vector<JournalRecord>& records = journal.contents.records;
  if (records.empty()) return {};  // torn at its first record: nothing began
  if (records[0].type != JournalRecordType::kBegin) {
    return Failed(std::string(kJournalFileName) + ": it does not begin as a journal does" +
                  kRemoveAdvice);
  }
  bool moved;
  const JournalRecord* plan = PlanOf(journal, moved);
  if (plan == nullptr) return {};  // not journaled: undone with the scrap
  if (plan->type == JournalRecordType::kAddPlan) {
    const std::optional<AddPlan> add = DecodeAddPlan(plan->payload);
    if (!add) return Failed(std::string(kJournalFileName) + ": Add's record is damaged" + kRemoveAdvice);
    const StepFailure failure = RunAddSteps(files, *add);
    return failure.error == 0 ? Recovery{} : CallFailed(failure);
  }
  if (plan->type == JournalRecordType::kImportPlan) {
    const std::optional<std::vector<AddPlan>> adds = DecodeImportPlan(plan->payload);
    if (!adds) {
      return Failed(std::string(kJournalFileName) + ": --import's record is damaged" + kRemoveAdvice);
    }
    const StepFailure failure = RunAddSteps(files, *adds);
    return failure.error == 0 ? Recovery{} : CallFailed(failure);
  }
  if (plan->type == JournalRecordType::kIdsPlan) {
    const std::optional<std::vector<AddPlan>> ids = DecodeIdsPlan(plan->payload);
    if (!ids) {
      return Failed(std::string(kJournalFileName) + ": the record of the ids given is damaged" +
                    kRemoveAdvice);
    }
    const StepFailure failure = RunIdSteps(files, *ids);
    return failure.error == 0 ? Recovery{} : CallFailed(failure);
  }
  if (plan->type == JournalRecordType::kReplacePlan) {
    const std::optional<ReplacePlan> replace = DecodeReplacePlan(plan->payload);
    if (!replace) {
      return Failed(std::string(kJournalFileName) + ": --net-import's record is damaged" +
                    kRemoveAdvice);
    }
    const StepFailure failure = RunReplaceSteps(files, *replace);
    return failure.error == 0 ? Recovery{} : CallFailed(failure);
  }
  if (plan->type == JournalRecordType::kImportRanges) {
    if (!ValidImportRanges(plan->payload)) {
      return Failed(std::string(kJournalFileName) + ": --import's record is damaged" + kRemoveAdvice);
    }
    const StepFailure failure = RunImportSteps(files, plan->payload);
    return failure.error == 0 ? Recovery{} : CallFailed(failure);
  }
  if (plan->type == JournalRecordType::kRemovePlan) {
    const std::optional<RemovePlan> remove = DecodeRemovePlan(plan->payload);
    if (!remove) {
      return Failed(std::string(kJournalFileName) + ": --remove's record is damaged" + kRemoveAdvice);
    }
    ChangeJournal resumed(files);
    if (int error = resumed.Resume(journal.validSize)) {
      return CallFailed({error, "open", kJournalFileName});
    }
    if (const std::string missing = MissingForRecovery(files, journal); !missing.empty()) {
      return Failed(missing);
    }
    const StepFailure failure = RunRemoveSteps(resumed, *remove, MovedRecords(journal));
    return failure.error == 0 ? Recovery{} : CallFailed(failure);
  }
  const std::optional<DeletePlan> del = DecodeDeletePlan(plan->payload);
  if (!del) return Failed(std::string(kJournalFileName) + ": Delete's record is damaged" + kRemoveAdvice);
  ChangeJournal resumed(files);
  if (int error = resumed.Resume(journal.validSize)) {
    return CallFailed({error, "open", kJournalFileName});
  }
  if (const std::string missing = MissingForRecovery(files, journal); !missing.empty()) {
    return Failed(missing);
  }
  const StepFailure failure = RunDeleteSteps(resumed, *del, moved);
  return failure.error == 0 ? Recovery{} : CallFailed(failure);
}

}  // namespace

Recovery RecoverChange(Platform& platform, const DoorConfig& config) {
  FileSystem& files = platform.Env().Files();
  const JournalOnDisk journal = ReadJournalFile(files);
  switch (journal.found) {
    case JournalFound::kNone:
      if (!NameTaken(files, kTempIndexFileName)) {
        // A fresh change trusts no staged listing that no journal names
        // (the sysop may have removed a damaged journal, as advised).
        bool removed;
        if (StepFailure failure = RemoveStagedListings(files, removed); failure.error != 0) {
          return CallFailed(failure);
        }
        if (removed) {
          if (int error = files.SyncDirectory(".")) return CallFailed({error, "flush directory", "."});
        }
        return {};
      }
      break;  // scrap of a door killed before its journal
    case JournalFound::kNotAFile:
      return Failed(std::string(kJournalFileName) +
                    ": not a regular file (a link, FIFO or device, which the door never makes); "
                    "remove it");
    case JournalFound::kUnreadable:
      return Failed(FailureReport(journal.error, kJournalFileName));
    case JournalFound::kFound:
      if (std::string damage = JournalDamage(files, journal); !damage.empty()) {
        return Failed(std::move(damage));
      }
      if (Recovery finished = FinishPlan(files, journal); !finished.ok) return finished;
      break;
  }
  if (const StepFailure failure = RemoveScrap(files, config); failure.error != 0) {
    return CallFailed(failure);
  }
  if (journal.found == JournalFound::kNone) return {};
  try {
    ListingRecord scratch;  // not the caller's working listing
    RewriteBulletins(platform, config, scratch, Rewrite::kAfterKill);
  } catch (const ProgramEnded& ended) {
    return Failed("the bulletins could not be rebuilt (file error " +
                  std::to_string(ended.exitCode) + "); mend what the line above names");
  }
  // A change that was carried out is in the outbox too: its lines are
  // appended (again, harmlessly, when they are there already).
  // An Edit has no plan: its one rename either happened or not, and a
  // line for a listing that stayed as it was only posts it again.
  bool moved;
  const bool edit = !journal.contents.records.empty() && journal.contents.records[0].payload == "EDIT";
  if (PlanOf(journal, moved) != nullptr || edit) {
    std::vector<OutboxLine> lines;
    for (const JournalRecord& record : journal.contents.records) {
      if (record.type != JournalRecordType::kOutbox) continue;
      for (OutboxLine& line : DecodeOutboxLines(record.payload)) lines.push_back(std::move(line));
    }
    if (int error = AppendOutbox(files, lines)) return CallFailed({error, "write", kOutboxFileName});
  }
  // Only now: a journal left behind only rebuilds the bulletins again.
  ChangeJournal done(files);
  if (int error = done.End()) return CallFailed({error, "erase", kJournalFileName});
  return {};
}

void RecoverAtStart(Platform& platform, const DoorConfig& config) {
  FileSystem& files = platform.Env().Files();
  if (!JournalExists(files) && !NameTaken(files, kTempIndexFileName)) return;
  ChangeLock lock(files);
  const int error = lock.Try();
  if (error == EWOULDBLOCK) return;  // a live change on another node
  Recovery recovery;
  if (error != 0) {
    recovery = Failed(FailureReport(error, kLockFileName));
  } else {
    recovery = RecoverChange(platform, config);
  }
  if (recovery.ok) return;
  const std::string line = "The list cannot be changed until this is mended: " + recovery.reason;
  ScreenWriteLn(platform, line);
  platform.ErrorReport(line);
}

std::optional<JournalNote> InspectChangeFiles(FileSystem& files) {
  struct stat info;
  if (files.Stat(ResolveName(files, kLockFileName), info, false) == 0 && !S_ISREG(info.st_mode)) {
    return JournalNote{true, std::string(kLockFileName) +
                                 ": not a regular file (a link, FIFO or device); no change can "
                                 "be made until it is removed"};
  }
  const JournalOnDisk journal = ReadJournalFile(files);
  switch (journal.found) {
    case JournalFound::kNone:
      if (NameTaken(files, kTempIndexFileName)) {
        return JournalNote{false, std::string(kTempIndexFileName) +
                                      ": left by a change cut short; the next visit removes it"};
      }
      return std::nullopt;
    case JournalFound::kNotAFile:
      return JournalNote{true, std::string(kJournalFileName) +
                                   ": not a regular file (a link, FIFO or device, which the door "
                                   "never makes); remove it"};
    case JournalFound::kUnreadable:
      return JournalNote{true, FailureReport(journal.error, kJournalFileName)};
    case JournalFound::kFound:
      break;
  }
  if (std::string damage = JournalDamage(files, journal); !damage.empty()) {
    return JournalNote{true, std::move(damage)};
  }
  if (const std::string missing = MissingForRecovery(files, journal); !missing.empty()) {
    return JournalNote{true, missing};
  }
  return JournalNote{false, std::string(kJournalFileName) +
                                ": a change was cut short; the next visit finishes it"};
}

}  // namespace dialbook
