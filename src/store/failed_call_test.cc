// A file call that fails in the middle of a change: each changing call of
// an Add, an Edit and a Delete is failed in turn, with EIO and with ENOSPC,
// and a real write is made to fail by a file-size limit. Every failure ends
// the program with the error's code, the caller is told in one line, the
// sysop's view and standard error get the report, and the next door leaves
// the store wholly old (when the caller was told nothing was saved) or
// wholly new (when the caller was told the next visit finishes it).
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "bulletins/rendered_cache.h"
#include "doorio/file_system.h"
#include "doorio/testing/end_code.h"
#include "doorio/testing/fault_injection.h"
#include "store/add_listing.h"
#include "store/changes/change_journal.h"
#include "store/changes/change_lock.h"
#include "store/changes/change_recovery.h"
#include "store/changes/change_session.h"
#include "store/delete_listing.h"
#include "store/edit_listing.h"
#include "store/sysop_changes.h"
#include "store/testing/big_list.h"
#include "store/testing/operations_fixture.h"

namespace dialbook {
namespace {

using Snapshot_ = std::map<std::string, std::string>;

Snapshot_ Store() {
  Snapshot_ files;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    // The outputs' derived cache is no part of the store.
    if (name != kLockFileName && !name.starts_with(kRenderedCacheFileName)) {
      files[name] = ReadFile(name);
    }
  }
  return files;
}

void Restore(const Snapshot_& files) {
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    if (entry.path().filename() != kLockFileName) std::filesystem::remove(entry.path());
  }
  for (const auto& [name, bytes] : files) WriteFile(name, bytes);
}

std::string Line(const char* text) { return "      \x1b[1;31;40m" + std::string(text) + "\x1b[1;33;40m\r\n"; }

// Flushes cost nothing here: a failed call, not a power cut, is the test.
struct NoFlush : FileSystemLayer {
  NoFlush() : FileSystemLayer(PosixFiles()) {}
  int Sync(int) override { return 0; }
  int SyncDirectory(const std::string&) override { return 0; }
  int SyncFileSystem(const std::string&) override { return 0; }
};

struct FailedCallTest : OperationsTest {
  NoFlush noFlush;
  ScopedFakeFiles fast{noFlush};

  // The bulletins as the store's own, so the old state is whole.
  void Settle() {
    ChangeJournal journal(PosixFiles());
    ASSERT_EQ(journal.Begin("EDIT"), 0);
    FakePlatform p;
    RecoverAtStart(p, config);
    std::filesystem::remove(kLockFileName);
  }

  // Fails each changing call of `change` in turn with `error`. Returns the
  // number of runs.
  int FailEachCall(const std::string& keys, const std::function<void(Platform&)>& change,
                   int error) {
    const Snapshot_ before = Store();
    Snapshot_ after;
    {
      FakePlatform caller;
      caller.serialInput = keys;
      try {
        change(caller);
      } catch (...) {
        ADD_FAILURE() << "the change itself ran on: " << caller.serial << "\nscreen: " << caller.screen
                      << "\nfiles: " << ListDir();
        throw;
      }
      after = Store();
      Restore(before);
      idsDrawn = 0;  // the next run draws the same ids
    }
    int runs = 0;
    for (int nth = 1;; ++nth) {
      SCOPED_TRACE("call " + std::to_string(nth) + " fails with " + std::to_string(error));
      FakePlatform caller;
      caller.serialInput = keys;
      int code;
      std::string failedCall;
      {
        FailNthCall fail(caller.Env(), nth, error);
        try {
          code = EndCode([&] { change(caller); });
        } catch (...) {
          ADD_FAILURE() << "ran on: " << caller.serial << "\nscreen: " << caller.screen;
          throw;
        }
        if (fail.calls() < nth) {  // no call left to fail
          Restore(before);
          idsDrawn = 0;  // the next run draws the same ids
          break;
        }
        failedCall = fail.seen.back().name;
        fail.seen.clear();
      }
      ++runs;
      SCOPED_TRACE("on " + failedCall);
      EXPECT_EQ(code, error) << "a failed call ended otherwise";
      const bool later = caller.serial.ends_with(Line(kFinishedLater));
      EXPECT_TRUE(later || caller.serial.ends_with(Line(kNothingSaved))) << caller.serial;
      // One report, on the local screen and standard error alike.
      EXPECT_FALSE(caller.errorReports.empty());
      if (caller.errorReports.empty()) continue;
      // Standard error names the call as well: "File error 5 (...): Temp.Idx (rename)".
      const std::string report = caller.errorReports;
      const std::size_t call = report.rfind(" (");
      EXPECT_NE(call, std::string::npos);
      if (call == std::string::npos) continue;
      EXPECT_TRUE(report.ends_with(")\n")) << report;
      EXPECT_TRUE(caller.screen.ends_with(report.substr(0, call) + "\r\n")) << caller.screen;
      EXPECT_TRUE(report.starts_with("File error " + std::to_string(error) + " (")) << report;
      FakePlatform next;
      RecoverAtStart(next, config);
      EXPECT_EQ(next.screen, "");
      const Snapshot_ found = Store();
      EXPECT_TRUE(found == (later ? after : before)) << (later ? "not wholly new" : "not wholly old");
      Restore(before);
      idsDrawn = 0;  // the next run draws the same ids
    }
    return runs;
  }
};

constexpr const char* kAddKeys =
    "Two\rSysop of Two\r2125551234" "24 hours\rNew York\rV.34\rYNYNY" "About Two\rMore\rY";

TEST_F(FailedCallTest, EveryFailedCallOfAChangeIsToldAndLeavesOldOrNew) {
  AddUser("Bob", "12", {"Bob's"});
  AddUser("Ann Smith", "57", {"One", "Two", "Three"});
  Settle();
  struct Row {
    const char* name;
    std::string keys;
    std::function<void(Platform&)> change;
  };
  const std::vector<Row> rows = {
      {"add", kAddKeys, [&](Platform& p) { AddListing(p, context, config, working); }},
      {"edit", "2\r1Changed\rQ", [&](Platform& p) { EditListing(p, context, config, working); }},
      {"delete first", "1\r", [&](Platform& p) { DeleteListing(p, context, config, working); }},
      {"delete middle", "2\r", [&](Platform& p) { DeleteListing(p, context, config, working); }},
      {"delete last", "3\r", [&](Platform& p) { DeleteListing(p, context, config, working); }},
  };
  int runs = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (int error : {EIO, ENOSPC}) runs += FailEachCall(row.keys, row.change, error);
  }
  std::printf("failed calls: %d runs, each ended as above\n", runs);
  EXPECT_GT(runs, 100);
}

// A call that fails while the next door recovers a killed change (with an
// output beside the bulletins): every one is told, on the local screen and
// standard error, and a recovery after it still leaves the store wholly old
// or wholly new. Today a failed removal of an output's half-written copy
// passed without a word (58 to 78 of about 450 failed calls per operation).
TEST_F(FailedCallTest, EveryFailedCallOfARecoveryIsTold) {
  AddUser("Bob", "12", {"Bob's"});
  AddUser("Ann Smith", "57", {"One", "Two", "Three"});
  WriteFile("Dialbook.ini", "[exports]\nhtml = page.html\njson = list.json\n");
  Settle();
  struct Row {
    const char* name;
    std::string keys;
    std::function<void(Platform&)> change;
  };
  const std::vector<Row> rows = {
      {"add", kAddKeys, [&](Platform& p) { AddListing(p, context, config, working); }},
      {"delete first", "1\r", [&](Platform& p) { DeleteListing(p, context, config, working); }},
  };
  int runs = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Snapshot_ before = Store();
    const uint64_t drawn = idsDrawn;
    {
      FakePlatform caller;
      caller.serialInput = row.keys;
      row.change(caller);
    }
    const Snapshot_ after = Store();
    for (int kill = 1;; ++kill) {
      SCOPED_TRACE("killed at call " + std::to_string(kill));
      Restore(before);
      idsDrawn = drawn;  // each run draws the same ids
      if (RunKilledAtCall(kill, [&] {
            FakePlatform caller;
            caller.serialInput = row.keys;
            row.change(caller);
            return 0;
          }) >= 0) {
        break;
      }
      const Snapshot_ killed = Store();
      for (int nth = 1;; ++nth) {
        Restore(killed);
        FakePlatform next;
        std::string failed;
        {
          FailOneCall fail(next.Env(), nth, EIO);
          RecoverAtStart(next, config);
          if (fail.calls() < nth) break;
          failed = fail.failed.name;
        }
        ++runs;
        SCOPED_TRACE("recovery's call " + std::to_string(nth) + " on " + failed + " fails");
        // The rendered blocks' cache is only made again when it cannot be kept.
        if (failed != "Dialbook.cache") {
          EXPECT_NE(next.screen, "") << "a failed call of the recovery passed without a word";
        }
        EXPECT_EQ(next.screen.empty(), next.errorReports.empty());
        FakePlatform again;
        RecoverAtStart(again, config);
        EXPECT_EQ(again.screen, "");
        // An output that failed is only told, and written by the next
        // change: whole, old or new; the store and the bulletins wholly one.
        Snapshot_ found = Store(), old = before, now = after;
        for (const char* output : {"page.html", "list.json"}) {
          EXPECT_TRUE(found[output] == old[output] || found[output] == now[output]) << output;
          found.erase(output), old.erase(output), now.erase(output);
        }
        EXPECT_TRUE(found == old || found == now) << ListDir();
      }
    }
    Restore(before);
  }
  std::printf("failed calls of recovery: %d runs, each told\n", runs);
  EXPECT_GT(runs, 100);
}

// A real write failure: a child under a small file-size limit (SIGXFSZ
// ignored, so the write fails with EFBIG). Too small for the new listing:
// nothing saved; room for the listing but not the full bulletin: the next
// door finishes the change.
TEST_F(FailedCallTest, RealWriteFailureUnderAFileSizeLimit) {
  AddUser("Ann Smith", "57", {"One"});
  Settle();
  const Snapshot_ before = Store();
  FakePlatform done;
  done.serialInput = kAddKeys;
  AddListing(done, context, config, working);
  const Snapshot_ after = Store();
  struct Row {
    long limit;
    const char* told;
  };
  for (const Row& row : {Row{60, kNothingSaved}, Row{400, kFinishedLater}}) {
    SCOPED_TRACE(row.limit);
    Restore(before);
    idsDrawn = 0;  // the next run draws the same ids
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    if (child == 0) {
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{static_cast<rlim_t>(row.limit), static_cast<rlim_t>(row.limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
      FakePlatform caller;
      caller.serialInput = kAddKeys;
      const int code = EndCode([&] { AddListing(caller, context, config, working); });
      const std::string told = caller.serial.ends_with(Line(row.told)) ? "told" : caller.serial;
      (void)!write(pipeFds[1], told.data(), told.size());
      _exit(code < 0 ? 100 : code);
    }
    close(pipeFds[1]);
    std::string told;
    char block[4096];
    for (ssize_t got; (got = read(pipeFds[0], block, sizeof block)) > 0;) told.append(block, got);
    close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), EFBIG);
    EXPECT_EQ(told, "told");
    FakePlatform next;
    RecoverAtStart(next, config);
    EXPECT_EQ(next.screen, "");
    EXPECT_TRUE(Store() == (row.told == kFinishedLater ? after : before));
  }
}

}  // namespace
}  // namespace dialbook

namespace dialbook {
namespace {

// Failed calls in the changes of a big list: --import of 50,000 listings (25
// owners of 2,000), then --remove of 20,000 of them, each failed at a sampled
// set of its calls (it makes some 150,000; each run is a whole change of that
// size): the first, the plan's record, three spread over the rest, and the last.
// Every failure ends the command with its code, and the next start leaves
// the store wholly old or wholly new.
TEST_F(FailedCallTest, PlansOfFiftyThousandListingsFailedAtSampledCalls) {
  // In memory when the machine has a tmpfs: each run writes 50,000 files.
  const std::filesystem::path home = std::filesystem::current_path();
  std::string memory = (std::filesystem::is_directory("/dev/shm") ? std::string("/dev/shm")
                                                                   : home.string()) +
                       "/dialbook-failed-XXXXXX";
  ASSERT_NE(mkdtemp(memory.data()), nullptr);
  for (const auto& entry : std::filesystem::directory_iterator(home)) {
    std::filesystem::copy(entry.path(), memory / entry.path().filename());
  }
  std::filesystem::current_path(memory);
  struct Back {
    std::filesystem::path home, memory;
    ~Back() {
      std::filesystem::current_path(home);
      std::filesystem::remove_all(memory);
    }
  } back{home, memory};
  WriteFile("Users.Idx", "");
  Settle();
  const std::vector<ImportedListing> listings = BigImport();
  const std::vector<std::string> ids = BigRemoval();
  struct Row {
    const char* name;
    std::function<void(Platform&)> change;
  };
  const std::vector<Row> rows = {
      {"--import of 50,000", [&](Platform& p) { ImportListings(p, config, listings); }},
      {"--remove of 20,000", [&](Platform& p) { RemoveListings(p, config, ids); }},
  };
  int runs = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Snapshot_ before = Store();
    const uint64_t drawn = idsDrawn;
    std::vector<NamedCall> calls;
    {
      FailNthCall count(1 << 30, EIO);  // fails none: counts them
      FakePlatform p;
      row.change(p);
      calls = count.seen;
    }
    const Snapshot_ after = Store();
    std::set<int> sample = {1, static_cast<int>(calls.size())};
    for (int k = 1; k < 4; ++k) sample.insert(static_cast<int>(calls.size()) * k / 4);
    int journalWrites = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
      if (calls[i].call == FileCall::kWrite && calls[i].name == kJournalFileName &&
          ++journalWrites == 2) {
        sample.insert(static_cast<int>(i) + 1);  // the plan's record
      }
    }
    for (int nth : sample) {
      SCOPED_TRACE("call " + std::to_string(nth) + " fails");
      Restore(before);
      idsDrawn = drawn;  // each run draws the same ids
      FakePlatform p;
      {
        FailNthCall fail(p.Env(), nth, EIO);
        EXPECT_EQ(EndCode([&] { row.change(p); }), EIO);
      }
      EXPECT_TRUE(p.errorReports.starts_with("File error 5 (")) << p.errorReports;
      FakePlatform next;
      RecoverAtStart(next, config);
      EXPECT_EQ(next.screen, "");
      const Snapshot_ found = Store();
      std::string differs;
      for (const auto& [name, bytes] : found) {
        const auto now = after.find(name);
        if (now == after.end() || now->second != bytes) differs += " " + name;
      }
      for (const auto& [name, bytes] : after) {
        if (found.count(name) == 0) differs += " -" + name;
      }
      EXPECT_TRUE(found == before || found == after) << "neither old nor new:" << differs.substr(0, 300);
      ++runs;
    }
    Restore(after);
  }
  std::printf("failed calls at 50,000 listings: %d runs, each ended as above\n", runs);
}

}  // namespace
}  // namespace dialbook

