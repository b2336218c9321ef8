// Every state a power cut can leave during an Add, an Edit and a Delete, in
// the manner of the tools that find crash bugs in file-system applications:
// the door's file calls are recorded; for every prefix of the recording,
// and for every choice among what was not yet flushed, the directory that
// such a crash may leave is built, the next door's recovery is run on it,
// and the store must be wholly old or wholly new.
//
// The persistence model: a file's data is on the disk after a completed
// fdatasync of that file, a name (created, renamed, removed) after a
// completed fsync of its directory, and both after a completed syncfs; everything else may be kept or lost
// independently of anything else, except that the writes to one file
// survive as a prefix in program order.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "bulletins/rendered_cache.h"
#include "bulletins/rewrite_bulletins.h"
#include "doorio/file_system.h"
#include "doorio/testing/fault_injection.h"
#include "doorio/testing/recording_files.h"
#include "listings/listing_files.h"
#include "store/add_listing.h"
#include "store/changes/change_journal.h"
#include "store/changes/change_lock.h"
#include "store/changes/change_recovery.h"
#include "store/changes/id_change.h"
#include "store/delete_listing.h"
#include "store/edit_listing.h"
#include "store/sysop_changes.h"
#include "store/testing/big_list.h"
#include "store/testing/operations_fixture.h"

namespace dialbook {
namespace {

using Files_ = std::map<std::string, std::string>;

// The store, the bulletins and anything else the door leaves: every file
// but the lock (which is empty and is created again at need).
Files_ Snapshot(const std::string& root = ".") {
  Files_ files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() && !entry.is_symlink()) continue;
    std::string name = std::filesystem::relative(entry.path(), root).string();
    if (name == kLockFileName) continue;
    // Derived: any of its states is right, as long as the outputs it gives
    // are (see Recover).
    if (name.starts_with(kRenderedCacheFileName)) continue;
    files[name] = ReadFile((std::filesystem::path(root) / name).string());
  }
  return files;
}

// Puts the directory back as `files` (the lock file aside).
void Restore(const Files_& files) {
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    if (entry.path().filename() != kLockFileName) std::filesystem::remove_all(entry.path());
  }
  for (const auto& [name, bytes] : files) WriteFile(name, bytes);
}

// Flushes cost nothing while states are checked: they make no difference
// to what a test directory holds.
struct NoFlush : FileSystemLayer {
  NoFlush() : FileSystemLayer(PosixFiles()) {}
  int Sync(int) override { return 0; }
  int SyncDirectory(const std::string&) override { return 0; }
  int SyncFileSystem(const std::string&) override { return 0; }
};

// The recorded calls replayed: what is on the disk for sure, and what is
// still pending.
class DiskModel {
 public:
  explicit DiskModel(const RecordingFiles& recording) {
    for (const auto& file : recording.initial) {
      names_[file.name] = file.inode;
      data_[file.inode] = file.bytes;
    }
  }

  void Apply(const RecordedCall& call) {
    switch (call.kind) {
      case RecordedCall::kCreate:
        data_.emplace(call.inode, "");
        pendingNames_.push_back(&call);
        break;
      case RecordedCall::kRename:
      case RecordedCall::kUnlink:
        pendingNames_.push_back(&call);
        break;
      case RecordedCall::kWrite:
      case RecordedCall::kTruncate:
        pendingData_[call.inode].push_back(&call);
        break;
      case RecordedCall::kSync:
        for (const RecordedCall* write : pendingData_[call.inode]) Write(data_[call.inode], *write);
        pendingData_.erase(call.inode);
        break;
      case RecordedCall::kSyncFileSystem:
        for (const auto& [inode, writes] : pendingData_) {
          for (const RecordedCall* write : writes) Write(data_[inode], *write);
        }
        pendingData_.clear();
        for (const RecordedCall* change : pendingNames_) Name(names_, *change);
        pendingNames_.clear();
        break;
      case RecordedCall::kSyncDirectory: {
        std::vector<const RecordedCall*> still;
        for (const RecordedCall* change : pendingNames_) {
          if (RecordedDirectory(change->path) == call.path) Name(names_, *change);
          else still.push_back(change);
        }
        pendingNames_ = still;
        break;
      }
    }
  }

  // What may be lost now: each pending name change, and for each file the
  // number of its pending writes. A write may also reach the disk in part
  // (a torn write): stricter than the model needs.
  std::size_t pendingNames() const { return pendingNames_.size(); }
  std::vector<std::pair<int, std::size_t>> pendingWrites() const {
    std::vector<std::pair<int, std::size_t>> writes;
    for (const auto& [inode, list] : pendingData_) writes.push_back({inode, list.size()});
    return writes;
  }

  // The directory a crash leaves when the name changes `keep` says are
  // kept, and of each file's pending writes as many as `kept[inode]` says
  // (from 0 to twice their number).
  Files_ Crash(const std::vector<bool>& keep, const std::map<int, std::size_t>& kept) const {
    std::map<std::string, int> names = names_;
    for (std::size_t i = 0; i < pendingNames_.size(); ++i) {
      if (keep[i]) Name(names, *pendingNames_[i]);
    }
    Files_ files;
    for (const auto& [name, inode] : names) {
      std::string bytes = data_.at(inode);
      const auto pending = pendingData_.find(inode);
      if (pending != pendingData_.end()) {
        const auto count = kept.find(inode);
        const std::size_t n = count == kept.end() ? 0 : count->second;
        // 2k keeps k writes whole; 2k + 1 also the first half of the next.
        for (std::size_t w = 0; w < n / 2; ++w) Write(bytes, *pending->second[w]);
        if (n % 2 == 1) {
          RecordedCall torn = *pending->second[n / 2];
          torn.bytes.resize(torn.bytes.size() / 2);
          Write(bytes, torn);
        }
      }
      files[name] = bytes;
    }
    return files;
  }

 private:
  static void Write(std::string& bytes, const RecordedCall& call) {
    if (call.kind == RecordedCall::kTruncate) {
      bytes.resize(static_cast<std::size_t>(call.offset));
      return;
    }
    const std::size_t end = static_cast<std::size_t>(call.offset) + call.bytes.size();
    if (bytes.size() < end) bytes.resize(end);
    bytes.replace(static_cast<std::size_t>(call.offset), call.bytes.size(), call.bytes);
  }

  static void Name(std::map<std::string, int>& names, const RecordedCall& call) {
    switch (call.kind) {
      case RecordedCall::kCreate:
        names[call.path] = call.inode;
        break;
      case RecordedCall::kRename: {
        const auto from = names.find(call.path);
        if (from != names.end() && from->second == call.inode) names.erase(from);
        names[call.to] = call.inode;
        break;
      }
      case RecordedCall::kUnlink:
        names.erase(call.path);
        break;
      default:
        break;
    }
  }

  std::map<std::string, int> names_;
  std::map<int, std::string> data_;
  std::vector<const RecordedCall*> pendingNames_;
  std::map<int, std::vector<const RecordedCall*>> pendingData_;
};

struct CrashCount {
  int points = 0;
  int states = 0;
  int directories = 0;
  int bad = 0;
};

struct CrashStateTest : OperationsTest {
  // Every choice when there are at most this many; otherwise both
  // extremes, every single loss, every single survival, and random choices.
  static constexpr std::size_t kExhaustive = 4096;
  static constexpr int kRandomPerPoint = 256;

  CrashCount Check(const char* what, const std::string& keys,
                   const std::function<void(Platform&)>& change) {
    // The bulletins as the store's own, so that the old state is whole.
    {
      ChangeJournal journal(PosixFiles());
      EXPECT_EQ(journal.Begin("EDIT"), 0);
      FakePlatform p;
      RecoverAtStart(p, config);
    }
    std::filesystem::remove(kLockFileName);
    const Files_ before = Snapshot();
    idsDrawn = 0;  // as a kill's child draws them again
    RecordingFiles recording(noFlush);
    {
      ScopedFakeFiles recorded(recording);
      FakePlatform caller;
      caller.serialInput = keys;
      change(caller);
      EXPECT_EQ(caller.serialInput, "") << "the keys were not all used";
    }
    const Files_ after = Snapshot();
    EXPECT_NE(before, after);
    last = {before, after};
    if (std::getenv("CRASH_STATE_CALLS") != nullptr) {
      static const char* kKinds[] = {"create", "write", "truncate", "fdatasync", "fsync dir",
                                     "syncfs", "rename", "unlink"};
      for (const RecordedCall& call : recording.calls) {
        std::printf("  %s %s %s #%d %ld %zu\n", kKinds[call.kind], call.path.c_str(),
                    call.to.c_str(), call.inode, call.offset, call.bytes.size());
      }
    }

    const CrashCount count = Explore(recording, before, after);
    std::printf("crash states: %s: %d calls recorded, %d crash points, %d states checked "
                "(%d different directories), %d bad\n",
                what, static_cast<int>(recording.calls.size()), count.points, count.states,
                count.directories, count.bad);
    RecordProperty(std::string(what) + " states", count.states);
    return count;
  }

  // Every crash state of `recording`, each recovered by the next door's
  // start; the store must end as `before` or `after`.
  CrashCount Explore(const RecordingFiles& recording, const Files_& before, const Files_& after) {
    CrashCount count;
    std::map<Files_, std::string> recovered;  // each directory recovered once
    std::mt19937 random(12345);
    DiskModel disk(recording);
    std::vector<std::string> failures;
    for (std::size_t point = 0; point <= recording.calls.size(); ++point) {
      ++count.points;
      std::set<Files_> here;
      for (const Files_& state : States(disk, random)) {
        if (!here.insert(state).second) continue;
        ++count.states;
        auto known = recovered.find(state);
        if (known == recovered.end()) {
          known = recovered.emplace(state, Recover(state, before, after)).first;
        }
        const std::string& why = known->second;
        if (!why.empty()) {
          ++count.bad;
          if (failures.size() < 5) {
            failures.push_back("after call " + std::to_string(point) + ": " + why);
          }
        }
      }
      if (point < recording.calls.size()) disk.Apply(recording.calls[point]);
    }
    for (const std::string& failure : failures) ADD_FAILURE() << failure;
    count.directories = static_cast<int>(recovered.size());
    return count;
  }

  // As Explore, at the crash points `points` alone, each with every pending
  // change kept, none kept and one random choice: for changes of tens of
  // thousands of listings, whose every state would take hours to build.
  CrashCount ExploreSampled(const RecordingFiles& recording, const Files_& before,
                            const Files_& after, const std::set<std::size_t>& points) {
    CrashCount count;
    std::mt19937 random(54321);
    DiskModel disk(recording);
    std::vector<std::string> failures;
    for (std::size_t point = 0; point <= recording.calls.size(); ++point) {
      if (points.count(point) != 0) {
        ++count.points;
        const std::size_t names = disk.pendingNames();
        std::map<int, std::size_t> all, none;
        for (const auto& [inode, n] : disk.pendingWrites()) all[inode] = 2 * n, none[inode] = 0;
        std::vector<std::pair<std::vector<bool>, std::map<int, std::size_t>>> choices = {
            {std::vector<bool>(names, true), all}, {std::vector<bool>(names, false), none}};
        if (names > 0 && !all.empty()) {  // and one random choice where there is a choice
          std::vector<bool> some(names);
          for (std::size_t i = 0; i < names; ++i) some[i] = random() & 1;
          std::map<int, std::size_t> part;
          for (const auto& [inode, n] : disk.pendingWrites()) part[inode] = random() % (2 * n + 1);
          choices.emplace_back(some, part);
        }
        for (const auto& [keep, kept] : choices) {
          ++count.states;
          const std::string why = Recover(disk.Crash(keep, kept), before, after);
          if (!why.empty()) {
            ++count.bad;
            if (failures.size() < 5) {
              failures.push_back("after call " + std::to_string(point) + ": " + why.substr(0, 500));
            }
          }
        }
      }
      if (point < recording.calls.size()) disk.Apply(recording.calls[point]);
    }
    for (const std::string& failure : failures) ADD_FAILURE() << failure;
    count.directories = count.states;
    return count;
  }

  // Records `change` and checks the sampled crash points: four spread over
  // its calls, the end, and the ones after the first two and the last two
  // flushes of the journal (the change begun, its plan counting, its last
  // step recorded, the change ended).
  CrashCount CheckSampled(const char* what, const std::function<void(Platform&)>& change) {
    const Files_ before = Snapshot();
    RecordingFiles recording(noFlush);
    {
      ScopedFakeFiles recorded(recording);
      FakePlatform caller;
      change(caller);
    }
    const Files_ after = Snapshot();
    EXPECT_NE(before, after);
    const std::size_t calls = recording.calls.size();
    std::set<std::size_t> points = {calls};
    for (std::size_t k = 1; k < 5; ++k) points.insert(calls * k / 5);
    std::set<int> journal;
    std::vector<std::size_t> flushed;
    for (std::size_t i = 0; i < calls; ++i) {
      const RecordedCall& call = recording.calls[i];
      if (call.kind == RecordedCall::kCreate && call.path == kJournalFileName) journal.insert(call.inode);
      if ((call.kind == RecordedCall::kSync && journal.count(call.inode)) ||
          (call.kind == RecordedCall::kUnlink && call.path == kJournalFileName)) {
        flushed.push_back(i + 1);
      }
    }
    // The first two (the change begun, its plan counting) and the last two.
    for (std::size_t i = 0; i < flushed.size(); ++i) {
      if (i < 2 || i + 2 >= flushed.size()) points.insert(flushed[i]);
    }
    const CrashCount count = ExploreSampled(recording, before, after, points);
    std::printf("crash states, sampled: %s: %d calls recorded, %d crash points, %d states "
                "checked, %d bad\n",
                what, static_cast<int>(calls), count.points, count.states, count.bad);
    return count;
  }

  std::vector<Files_> States(const DiskModel& disk, std::mt19937& random) {
    const std::size_t names = disk.pendingNames();
    const auto writes = disk.pendingWrites();
    std::size_t total = std::size_t{1} << std::min<std::size_t>(names, 20);
    for (const auto& [inode, n] : writes) total *= 2 * n + 1;
    std::vector<Files_> states;
    auto build = [&](const std::vector<bool>& keep, const std::map<int, std::size_t>& kept) {
      states.push_back(disk.Crash(keep, kept));
    };
    if (names <= 20 && total <= kExhaustive) {
      for (std::size_t choice = 0; choice < total; ++choice) {
        std::size_t rest = choice;
        std::vector<bool> keep(names);
        for (std::size_t i = 0; i < names; ++i, rest >>= 1) keep[i] = (rest & 1) != 0;
        std::map<int, std::size_t> kept;
        for (const auto& [inode, n] : writes) {
          kept[inode] = rest % (2 * n + 1);
          rest /= 2 * n + 1;
        }
        build(keep, kept);
      }
      return states;
    }
    std::map<int, std::size_t> all, none;
    for (const auto& [inode, n] : writes) all[inode] = 2 * n, none[inode] = 0;
    build(std::vector<bool>(names, true), all);
    build(std::vector<bool>(names, false), none);
    for (std::size_t i = 0; i < names; ++i) {
      std::vector<bool> keep(names, true);
      keep[i] = false;
      build(keep, all);
      std::vector<bool> only(names, false);
      only[i] = true;
      build(only, none);
    }
    for (const auto& [inode, n] : writes) {
      for (std::size_t k = 0; k < 2 * n; ++k) {
        std::map<int, std::size_t> less = all;
        less[inode] = k;
        build(std::vector<bool>(names, true), less);
      }
    }
    for (int r = 0; r < kRandomPerPoint; ++r) {
      std::vector<bool> keep(names);
      for (std::size_t i = 0; i < names; ++i) keep[i] = random() & 1;
      std::map<int, std::size_t> kept;
      for (const auto& [inode, n] : writes) kept[inode] = random() % (2 * n + 1);
      build(keep, kept);
    }
    return states;
  }

  // Builds `state`, runs the next door's start on it, and says what is
  // wrong ("" when the store is wholly old or wholly new).
  std::string Recover(const Files_& state, const Files_& before, const Files_& after) {
    std::string why;
    Recover(state, before, after, why);
    return why;
  }

  void Recover(const Files_& state, const Files_& before, const Files_& after, std::string& why) {
    const std::string here = std::filesystem::current_path().string();
    // A directory of this test's own (tests run side by side), in memory
    // when the machine has a tmpfs: thousands of states are built.
    if (scratch_.empty()) {
      std::string pattern =
          (std::filesystem::is_directory("/dev/shm") ? std::string("/dev/shm") : here) +
          "/dialbook-crash-XXXXXX";
      ASSERT_NE(mkdtemp(pattern.data()), nullptr);
      scratch_ = pattern;
    }
    const std::string dir = scratch_ + "/" + std::to_string(++built_);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    for (const auto& [name, bytes] : state) {
      std::filesystem::create_directories(std::filesystem::path(dir + "/" + name).parent_path());
      WriteFile(dir + "/" + name, bytes);
    }
    std::filesystem::current_path(dir);
    {
      NoFlush fast;
      ScopedFakeFiles quick(fast);
      FakePlatform next;
      RecoverAtStart(next, config);
      if (!next.screen.empty()) why = "recovery failed: " + next.screen;
      // Whatever the power cut left of Dialbook.cache (the old one, the new
      // one, one cut short, a staged one), the next change's outputs are
      // the files' own: the rewrite below must leave them as they are.
      if (why.empty()) {
        ListingRecord scratch;
        RewriteBulletins(next, config, scratch, Rewrite::kAfterChange,
                         [] { return SystemWallClock() + 3'600'000'000'000; });
        if (!next.screen.empty()) why = "rewrite failed: " + next.screen;
      }
    }
    const Files_ found = Snapshot();
    std::filesystem::current_path(here);
    std::filesystem::remove_all(dir);
    if (why.empty() && found != before && found != after && !(middle && found == *middle)) {
      why = "neither old nor new:";
      for (const auto& [name, bytes] : found) {
        const auto old = before.find(name);
        const auto now = after.find(name);
        const bool isOld = old != before.end() && old->second == bytes;
        const bool isNew = now != after.end() && now->second == bytes;
        why += " " + name + (isOld && isNew ? "" : isOld ? "(old)" : isNew ? "(new)" : "(other)");
      }
    }
  }

  ~CrashStateTest() override {
    if (!scratch_.empty()) std::filesystem::remove_all(scratch_);
  }

  std::string scratch_;
  std::pair<Files_, Files_> last;  // the old and new store of the last Check
  // A change made of two whole changes: the store between them is whole too.
  std::optional<Files_> middle;
  // The calls are recorded as made, flushes too, but none reaches the disk:
  // the states are built by the model, not by the machine's own disk.
  NoFlush noFlush;
  ScopedFakeFiles fast{noFlush};
  int built_ = 0;
};

constexpr const char* kAddKeys =
    "Four\rSysop of Four\r2125551234" "24 hours\rNew York\rV.34\rYNYNY" "About Four\rMore\rY";

TEST_F(CrashStateTest, AddIsWhollyOldOrWhollyNewAfterAnyPowerCut) {
  AddUser("Bob", "12", {"Bob's"});
  AddUser("Ann Smith", "57", {"One", "Two", "Three"});
  const CrashCount count =
      Check("Add", kAddKeys, [&](Platform& p) { AddListing(p, context, config, working); });
  EXPECT_EQ(count.bad, 0);
  EXPECT_GT(count.states, 40);
}

TEST_F(CrashStateTest, EditIsWhollyOldOrWhollyNewAfterAnyPowerCut) {
  AddUser("Bob", "12", {"Bob's"});
  AddUser("Ann Smith", "57", {"One", "Two", "Three"});
  const CrashCount count = Check("Edit of listing 2 of 3", "2\r1Changed\rQ",
                                 [&](Platform& p) { EditListing(p, context, config, working); });
  EXPECT_EQ(count.bad, 0);
  EXPECT_GT(count.states, 30);
}

TEST_F(CrashStateTest, DeleteIsWhollyOldOrWhollyNewAfterAnyPowerCut) {
  for (int choice : {1, 2, 3}) {
    SCOPED_TRACE(choice);
    std::filesystem::current_path(dir.path());
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      std::filesystem::remove_all(entry.path());
    }
    index.clear();
    WriteFile("Header.Ans", "[header]\r\n");
    AddUser("Bob", "12", {"Bob's"});
    AddUser("Ann Smith", "57", {"One", "Two", "Three"});
    AddUser("Cy", "3", {"Cy's"});
    const std::string what = "Delete of listing " + std::to_string(choice) + " of 3";
    const CrashCount count = Check(what.c_str(), std::to_string(choice) + "\r",
                                   [&](Platform& p) { DeleteListing(p, context, config, working); });
    EXPECT_EQ(count.bad, 0);
    EXPECT_GT(count.states, 40);
  }
}

// The index gains or loses a whole entry: a new caller's first listing, and
// the delete of a caller's only one.
TEST_F(CrashStateTest, FirstAndOnlyListingsAreWhollyOldOrWhollyNew) {
  AddUser("Bob", "12", {"Bob's"});
  AddUser("Ann Smith", "57", {"One", "Two", "Three"});
  const Files_ start = Snapshot();
  context.callerName = "New Caller";
  context.callerRecord = "99";
  EXPECT_EQ(Check("Add of a new caller's first listing", kAddKeys,
                  [&](Platform& p) { AddListing(p, context, config, working); })
                .bad,
            0);
  Restore(start);
  context.callerName = "Bob";
  context.callerRecord = "12";
  EXPECT_EQ(Check("Delete of a caller's only listing", "1\r",
                  [&](Platform& p) { DeleteListing(p, context, config, working); })
                .bad,
            0);
}

// A power cut while the next door recovers: the change is killed at each of
// its calls (the directory as the kill left it, nothing lost), the
// recovery on that directory is recorded, and every crash state of the
// recovery is recovered again. Recovery's steps must be safe to run twice.
TEST_F(CrashStateTest, PowerCutDuringRecoveryIsRecoveredAgain) {
  AddUser("Bob", "12", {"Bob's"});
  AddUser("Ann Smith", "57", {"One", "Two", "Three"});
  struct Row {
    const char* what;
    std::string keys;
    std::function<void(Platform&)> change;
  };
  const std::vector<Row> rows = {
      {"Add", kAddKeys, [&](Platform& p) { AddListing(p, context, config, working); }},
      {"Delete of listing 1 of 3", "1\r",
       [&](Platform& p) { DeleteListing(p, context, config, working); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const Files_ start = Snapshot();
    Check(row.what, row.keys, row.change);
    const auto [before, after] = last;
    CrashCount total;
    for (int nth = 1;; ++nth) {
      SCOPED_TRACE("killed at call " + std::to_string(nth));
      Restore(before);
      idsDrawn = 0;  // the id the recorded change drew
      // The kill is over the fixture's layer.
      if (RunKilledAtCall(nth, [&] {
            FakePlatform caller;
            caller.serialInput = row.keys;
            row.change(caller);
            return 0;
          }) >= 0) {
        break;
      }
      RecordingFiles recording(noFlush);
      {
        ScopedFakeFiles recorded(recording);
        FakePlatform next;
        RecoverAtStart(next, config);
      }
      const CrashCount count = Explore(recording, before, after);
      total.states += count.states;
      total.bad += count.bad;
      ++total.points;
    }
    std::printf("crash states during recovery: %s: %d kill points, %d states checked, %d bad\n",
                row.what, total.points, total.states, total.bad);
    EXPECT_EQ(total.bad, 0);
    EXPECT_GT(total.points, 10);
    Restore(start);
  }
}

}  // namespace
}  // namespace dialbook

namespace dialbook {
namespace {

TEST_F(CrashStateTest, RemoveAndImportAreWhollyOldOrWhollyNewAfterAnyPowerCut) {
  AddUser("Bob", "12", {"Bob's"});
  AddUser("Ann Smith", "57", {"One", "Two", "Three", "Four"});
  const CrashCount removed = Check("--remove of 57-1, 57-3 and 12-1", "", [&](Platform& p) {
    RemoveListings(p, config, {"57-1", "57-3", "12-1"});
  });
  EXPECT_EQ(removed.bad, 0);
  EXPECT_GT(removed.states, 40);

  ImportedListing cy;
  cy.ownerName = "Cy";
  cy.ownerRecord = 3;
  cy.listing.boardName = "Cy's";
  ImportedListing ann = cy;
  ann.ownerName = "Ann Smith";
  ann.listing.boardName = "Five";
  const CrashCount imported = Check("--import of two listings, one a new owner's", "",
                                    [&](Platform& p) { ImportListings(p, config, {cy, ann}); });
  EXPECT_EQ(imported.bad, 0);
  EXPECT_GT(imported.states, 40);
  // A later version of a listing here, by its id, beside a new listing.
  ImportedListing later = ann;
  ASSERT_TRUE(TryReadListing(PosixFiles(), "U57-2.BBS", later.listing));
  ASSERT_FALSE(later.listing.id.empty());
  later.listing.boardName = "Two, later";
  later.listing.updated = "2099-01-02";
  ann.listing.boardName = "Six";
  const CrashCount updated = Check("--import of a later version and a new listing", "",
                                   [&](Platform& p) { ImportListings(p, config, {later, ann}); });
  EXPECT_EQ(updated.bad, 0);
  EXPECT_GT(updated.states, 40);
  EXPECT_EQ(ReadListingName(PosixFiles(), "U57-2.BBS"), "Two, later");
}

}  // namespace
}  // namespace dialbook

namespace dialbook {
namespace {

// Listings written before ids existed get theirs in one journalled change:
// after any power cut each has its old file or its file with an id, and
// the store's first change (an Edit here) is two whole changes in a row.
TEST_F(CrashStateTest, OldListingsGetTheirIdsWhollyOrNotAtAll) {
  AddOldUser("Bob", "12", {"Bob's"});
  AddOldUser("Ann Smith", "57", {"One", "Two", "Three"});
  const Files_ start = Snapshot();
  const CrashCount given = Check("ids given to four old listings", "",
                                 [&](Platform& p) { (void)GiveIdsToOldListings(p); });
  EXPECT_EQ(given.bad, 0);
  EXPECT_GT(given.states, 40);
  for (const auto& [name, bytes] : last.second) {
    if (name.ends_with(".BBS")) {
      EXPECT_NE(bytes.find("\x1AId: "), std::string::npos) << name;
    }
  }

  middle = last.second;
  Restore(start);
  const CrashCount edited = Check("Edit of an old listing, the store's first change", "2\r1Changed\rQ",
                                  [&](Platform& p) { EditListing(p, context, config, working); });
  EXPECT_EQ(edited.bad, 0);
  EXPECT_GT(edited.states, 60);
  middle.reset();
}

}  // namespace
}  // namespace dialbook

namespace dialbook {
namespace {

// The plans of big changes under power cuts: --import of 50,000 listings (25
// owners of 2,000) into an empty list, and then --remove of 20,000 of them.
// Every state of a change of that size would take hours to build, so the
// crash points are sampled (see CheckSampled), each state a whole
// installation of up to 50,000 listing files, recovered and compared.
TEST_F(CrashStateTest, PlansOfFiftyThousandListingsAreWhollyOldOrWhollyNewAfterSampledPowerCuts) {
  WriteFile("Users.Idx", "");
  {
    ChangeJournal journal(PosixFiles());
    ASSERT_EQ(journal.Begin("EDIT"), 0);
    FakePlatform p;
    RecoverAtStart(p, config);
  }
  std::filesystem::remove(kLockFileName);
  const std::vector<ImportedListing> listings = BigImport();
  const CrashCount imported = CheckSampled("--import of 50,000 listings", [&](Platform& p) {
    ImportListings(p, config, listings);
  });
  EXPECT_EQ(imported.bad, 0);
  EXPECT_GT(imported.states, 12);
  std::filesystem::remove(kLockFileName);
  const std::vector<std::string> ids = BigRemoval();
  const CrashCount removed = CheckSampled("--remove of 20,000 of them", [&](Platform& p) {
    RemoveListings(p, config, ids);
  });
  EXPECT_EQ(removed.bad, 0);
  EXPECT_GT(removed.states, 12);
}

}  // namespace
}  // namespace dialbook
