// The journal and recovery: a door killed at any file call (a forked child
// SIGKILLed before that call, so nothing at all runs after it) leaves a
// directory that the next door's recovery makes wholly old or wholly new;
// a damaged journal never stops the board.
#include "store/changes/change_journal.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include "doorio/testing/end_code.h"
#include "doorio/testing/fault_injection.h"
#include "store/add_listing.h"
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

// Every file of the store and the bulletins.
std::map<std::string, std::string> Directory() {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    // The outputs' derived cache is no part of the store.
    if (name != "Dialbook.lck" && !name.starts_with("Dialbook.cache")) files[name] = ReadFile(name);
  }
  return files;
}

void Restore(const std::map<std::string, std::string>& files) {
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    if (entry.path().filename() != "Dialbook.lck") std::filesystem::remove(entry.path());
  }
  for (const auto& [name, bytes] : files) WriteFile(name, bytes);
}

// A caller's line that notes, at every key read, whether another node could
// take the change lock: no node may wait on a caller's key.
struct LockProbingPlatform : FakePlatform {
  bool lockFreeAtLastKey = false;
  uint8_t FossilReceive(uint16_t port, KeyRead read) override {
    ChangeLock other(PosixFiles());
    lockFreeAtLastKey = other.Try() == 0;
    return FakePlatform::FossilReceive(port, read);
  }
};

struct ChangeJournalTest : OperationsTest {
  // Runs `change` in a child killed at its nth changing file call, for
  // every n until one run finishes; after each, recovers as the next door
  // would and checks the directory is wholly `before` or `after`. Returns
  // the number of kills.
  template <typename Change>
  int KillEverywhere(const std::string& keys, Change change) {
    const std::map<std::string, std::string> before = Directory();
    std::map<std::string, std::string> after;
    int kills = 0;
    for (int nth = 1;; ++nth) {
      SCOPED_TRACE("killed at file call " + std::to_string(nth));
      Restore(before);
      const int code = RunKilledAtCall(nth, [&] {
        FakePlatform caller;
        caller.serialInput = keys;
        change(caller);
        return 0;
      });
      if (code >= 0) {
        EXPECT_EQ(code, 0);
        after = Directory();
        break;
      }
      ++kills;
      FakePlatform next;
      RecoverAtStart(next, config);
      EXPECT_EQ(next.screen, "");
      states.push_back(Directory());
    }
    for (std::size_t i = 0; i < states.size(); ++i) {
      SCOPED_TRACE("killed at file call " + std::to_string(i + 1));
      EXPECT_TRUE(states[i] == before || states[i] == after) << "neither the old nor the new directory";
    }
    EXPECT_NE(before, after);
    return kills;
  }

  void Bulletins() {
    FakePlatform p;
    WriteFile(kJournalFileName, "");
    RecoverAtStart(p, config);
  }

  std::vector<std::map<std::string, std::string>> states;
};

constexpr const char* kAddKeys =
    "Two\rSysop of Two\r2125551234" "24 hours\rNew York\rV.34\rYNYNY" "About Two\rMore\rY";

TEST_F(ChangeJournalTest, AddKilledAnywhereIsWhollyOldOrWhollyNew) {
  AddUser("Ann Smith", "57", {"One"});
  Bulletins();
  EXPECT_GT(KillEverywhere(kAddKeys, [&](Platform& p) { AddListing(p, context, config, working); }),
            10);
}

TEST_F(ChangeJournalTest, EditKilledAnywhereIsWhollyOldOrWhollyNew) {
  AddUser("Ann Smith", "57", {"One", "Two", "Three"});
  Bulletins();
  EXPECT_GT(KillEverywhere("2\r1Changed\rQ",
                           [&](Platform& p) { EditListing(p, context, config, working); }),
            5);
}

TEST_F(ChangeJournalTest, DeleteKilledAnywhereIsWhollyOldOrWhollyNew) {
  for (const char* choice : {"1\r", "2\r", "3\r"}) {
    SCOPED_TRACE(choice);
    Restore({});
    index.clear();
    states.clear();
    WriteFile("Header.Ans", "[header]\r\n");
    AddUser("Bob", "12", {"Bob's"});
    AddUser("Ann Smith", "57", {"One", "Two", "Three"});
    Bulletins();
    EXPECT_GT(KillEverywhere(choice, [&](Platform& p) { DeleteListing(p, context, config, working); }),
              5);
  }
}

TEST_F(ChangeJournalTest, RecoveryRebuildsTheBulletins) {
  AddUser("Ann Smith", "57", {"One"});
  ChangeJournal journal(PosixFiles());
  ASSERT_EQ(journal.Begin("EDIT"), 0);
  RecoverAtStart(platform, config);
  EXPECT_EQ(ReadFile("Short.txt"), "^5Try Some of These Other BBSES @C!\r\n^4" +
                                       std::string(71, '\xC4') + "\r\n^5One" +
                                       std::string(53, ' ') + "(212) 555-1234\r\n^4" +
                                       std::string(71, '\xC4') + "\r\n");
  EXPECT_FALSE(Exists(kJournalFileName));
}

TEST_F(ChangeJournalTest, RecoveryRemovesTheKilledDoorsHalfWrittenFiles) {
  AddUser("Ann Smith", "57", {"One"});
  std::filesystem::create_directory("out");
  config.fullBulletinPath = "out/Full.txt";
  WriteFile("U57-2.BBS.new-a1B2c3", "half");
  WriteFile("out/full.txt.new-zzzzzz", "half");
  WriteFile("out/Other.txt.new-zzzzzz", "not ours");
  WriteFile("Notes.new-abcdef", "not ours");
  WriteFile("Temp.Idx", "half");
  ChangeJournal journal(PosixFiles());
  ASSERT_EQ(journal.Begin("ADD"), 0);
  RecoverAtStart(platform, config);
  EXPECT_EQ(ListDir(), "Dialbook.lck Enter.ans Enter1.ans Header.Ans Notes.new-abcdef Short.txt "
                       "U57-1.BBS Users.Idx out");
  EXPECT_EQ(ListDir("out"), "Full.txt Other.txt.new-zzzzzz");
}

TEST_F(ChangeJournalTest, TempIdxWithoutAJournalIsScrap) {
  AddUser("Ann Smith", "57", {"One"});
  WriteFile("Temp.Idx", "Ann Smith\r\n57\r\n2\r\n~~~~\r\n");
  RecoverAtStart(platform, config);
  EXPECT_EQ(ListDir(), "Dialbook.lck Enter.ans Enter1.ans Header.Ans U57-1.BBS Users.Idx");
}

TEST_F(ChangeJournalTest, WithoutAJournalNothingIsTouched) {
  AddUser("Ann Smith", "57", {"One", "Three"});
  std::remove("U57-1.BBS");  // looks inconsistent, but is no change of ours
  WriteFile("U57-5.BBS", ListingText("Five"));
  const std::string before = ListDir();
  RecoverAtStart(platform, config);
  EXPECT_EQ(ListDir(), before);
}

TEST_F(ChangeJournalTest, StartDoesNotWaitForALiveChange) {
  AddUser("Ann Smith", "57", {"One"});
  WriteFile(kJournalFileName, "");
  ChangeLock other(PosixFiles());  // another node's change, under way
  ASSERT_EQ(other.Try(), 0);
  const pid_t child = fork();
  if (child == 0) {
    FakePlatform p;
    RecoverAtStart(p, config);
    _exit(Exists(kJournalFileName) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A journal that cannot be trusted, or a change that cannot be finished,
// never ends a visit: the reason goes to the local screen and standard
// error at each start, the list is left as it is, and a change is refused.
// Today a garbled step line aborted every visit (exit 134), and a failed
// recovery ended every visit with its error.
TEST_F(ChangeJournalTest, RecoveryThatCannotFinishLeavesTheBoardOpen) {
  struct Row {
    const char* name;
    std::function<void()> make;
    std::string screen;  // before the closing line
    std::string reason;
  };
  const std::string good = EncodeJournalRecord(JournalRecordType::kBegin, "DELETE");
  std::string flipped = good + EncodeJournalRecord(JournalRecordType::kDeletePlan, "57\n1\n1\n");
  flipped[good.size() + 10] ^= 0x20;
  const std::string removeIt =
      "; check Users.Idx and the listing files, then remove Dialbook.jnl";
  const std::string notAFile =
      "Dialbook.jnl: not a regular file (a link, FIFO or device, which the door never makes); "
      "remove it";
  const std::vector<Row> rows = {
      {"garbled step", [] { WriteFile(kJournalFileName, "DELETE\r\n57\r\n1\r\n1\r\nrenamed x\r\n"); },
       "",
       "Dialbook.jnl: record 1 (at byte 0) is damaged, so the change it records cannot be "
       "finished safely" + removeIt},
      {"checksum", [&] { WriteFile(kJournalFileName, flipped); }, "",
       "Dialbook.jnl: record 2 (at byte " + std::to_string(good.size()) +
           ") is damaged, so the change it records cannot be finished safely" + removeIt},
      {"FIFO", [] { ASSERT_EQ(mkfifo(kJournalFileName, 0644), 0); }, "", notAFile},
      {"dangling link", [] { ASSERT_EQ(symlink("nowhere/x", kJournalFileName), 0); }, "", notAFile},
      {"counted listing missing",
       [&] {
         std::remove("U57-2.BBS");
         WriteFile("Temp.Idx", "Ann Smith\r\n57\r\n1\r\n~~~~\r\n");
         WriteFile(kJournalFileName,
                   good + EncodeJournalRecord(JournalRecordType::kDeletePlan, "57\n1\n2\n"));
       },
       "",
       "U57-2.BBS: missing, so the Delete cut short cannot be finished; restore it, or mend "
       "Users.Idx and the listing files by hand and remove Dialbook.jnl"},
      {"bulletin path a directory",
       [&] {
         std::filesystem::create_directory("Full.txt");
         WriteFile(kJournalFileName, EncodeJournalRecord(JournalRecordType::kBegin, "EDIT"));
       },
       "File error 21 (Is a directory): Full.txt\r\n",
       "the bulletins could not be rebuilt (file error 21); mend what the line above names"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::remove(kJournalFileName);
    std::remove("Temp.Idx");
    std::filesystem::remove_all("Full.txt");
    index.clear();
    AddUser("Ann Smith", "57", {"One", "Two"});
    row.make();
    WriteFile(kLockFileName, "");
    const std::string before = ListDir();
    const std::string one = ReadFile("U57-1.BBS");
    for (int start = 1; start <= 2; ++start) {  // at each start, the same
      FakePlatform p;
      RecoverAtStart(p, config);
      const std::string line = "The list cannot be changed until this is mended: " + row.reason;
      EXPECT_EQ(p.screen, row.screen + line + "\r\n");
      EXPECT_TRUE(p.errorReports.ends_with(line + "\n"));
      EXPECT_EQ(ListDir(), before);
    }
    EXPECT_FALSE(Exists("nowhere"));
    // A change is refused in one line, and the visit goes on.
    LockProbingPlatform caller;
    caller.serialInput = "1\r x";
    DeleteListing(caller, context, config, working);
    EXPECT_TRUE(caller.serial.ends_with(
        "      \x1b[1;31;40mThe list cannot be changed now; the sysop has been told. Press Any "
        "Key To Continue\x1b[1;33;40m\r\n"));
    EXPECT_TRUE(caller.lockFreeAtLastKey);
    EXPECT_EQ(caller.serialInput, "x");
    EXPECT_EQ(ReadFile("Users.Idx"), "Ann Smith\r\n57\r\n2\r\n~~~~\r\n");
    EXPECT_EQ(ReadFile("U57-1.BBS"), one);
  }
}

// A listing's staged copy or moving name that no journal names is scrap: a
// fresh change clears it under the lock and never takes it for a listing
// moved before a crash. Today a stale U57-1.BBS.moving (what a sysop has
// after removing a damaged journal, as the door advises) was renamed over
// listing 1 by the next Delete, and listing 2 was lost.
TEST_F(ChangeJournalTest, StagedListingsNoJournalNamesAreScrap) {
  const struct {
    const char* name;
    std::function<void(Platform&)> change;
  } rows[] = {
      {"Delete", [&](Platform& p) { DeleteListing(p, context, config, working); }},
      {"--remove, as the command runs it",
       [&](Platform& p) {
         ChangeLock lock(PosixFiles());
         ASSERT_EQ(lock.Try(), 0);
         ASSERT_TRUE(RecoverChange(p, config).ok);
         RemoveListings(p, config, {"57-1"});
       }},
      {"--remove of listing 1 alone",
       [&](Platform& p) { RemoveListings(p, config, {"57-1"}); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Restore({});
    index.clear();
    WriteFile("Header.Ans", "[header]\r\n");
    AddUser("Ann Smith", "57", {"One", "Two", "Three"});
    WriteFile("U57-1.BBS.moving", ListingText("Stale one"));
    WriteFile("U57-2.BBS.moving", ListingText("Stale two"));
    WriteFile("U57-3.BBS.new-aB3dE9", ListingText("Half"));
    FakePlatform caller;
    caller.serialInput = "1\r";
    row.change(caller);
    EXPECT_EQ(ReadFile("Users.Idx"), "Ann Smith\r\n57\r\n2\r\n~~~~\r\n");
    EXPECT_EQ(ReadFile("U57-1.BBS"), ListingText("Two"));
    EXPECT_EQ(ReadFile("U57-2.BBS"), ListingText("Three"));
    std::string left = "Dialbook.lck Full.txt Header.Ans Short.txt U57-1.BBS U57-2.BBS";
    // Without the recovery the moves still trust no moving name beside a listing.
    if (row.name == std::string("--remove of listing 1 alone")) left += " U57-3.BBS.new-aB3dE9";
    EXPECT_EQ(ListDir(), left + " Users.Idx");
  }
}

// A bulletin whose new file cannot be made where it goes refuses the change
// before anything is stored, with one line for the sysop, and the visit goes
// on. Today the check skipped every path whose stat failed: the index and
// listing were stored, the visit ended with 2, 20, 40 or 13, and the journal
// left behind refused every later change.
TEST_F(ChangeJournalTest, ABulletinThatCannotBeMadeRefusesTheChangeWithNothingStored) {
  struct Row {
    const char* name;
    std::string path;
    std::function<void()> make;
    std::string why;
    int deniedCreate = 0;  // as a directory the door's user may not write
  };
  const std::string cannot = "), so no change can rewrite it; mend that or name another path";
  const std::vector<Row> rows = {
      {"a directory that is not there", "nowhere/Full.txt", [] {},
       " cannot be written where it goes (File error 2 (No such file or directory): "
       "nowhere/Full.txt" + cannot},
      {"a path through a regular file", "plain.txt/Full.txt", [] { WriteFile("plain.txt", "x"); },
       " cannot be written where it goes (File error 20 (Not a directory): plain.txt/Full.txt" +
           cannot},
      {"a circle of links", "Full.txt",
       [] {
         ASSERT_EQ(symlink("Loop.txt", "Full.txt"), 0);
         ASSERT_EQ(symlink("Full.txt", "Loop.txt"), 0);
       },
       " cannot be written where it goes (File error 40 (Too many levels of symbolic links): "
       "Full.txt" + cannot},
      {"a directory the door may not write", "Full.txt", [] {},
       " cannot be written where it goes (File error 13 (Permission denied): Full.txt" + cannot,
       EACCES},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Restore({});
    index.clear();
    WriteFile("Header.Ans", "[header]\r\n");
    WriteFile("Enter.ans", "[enter]\r\n");
    AddUser("Ann Smith", "57", {"One"});
    WriteFile(kLockFileName, "");
    row.make();
    config.fullBulletinPath = row.path;
    const std::string before = ListDir();
    LockProbingPlatform caller;
    caller.serialInput = "Two\rSysop\r2125551234" "24 hours\rHere\rV.34\rYNYNY" "About\rMore\rY x";
    {
      ScopedFault fault(caller.Env());
      if (row.deniedCreate != 0) fault.Fail(FileCall::kCreate, "Full.txt", row.deniedCreate);
      AddListing(caller, context, config, working);
    }
    const std::string line = std::string(kUntilMended) + "Dbk.cfg line 2: the full bulletin \"" +
                             row.path + "\"" + row.why;
    EXPECT_EQ(caller.screen, line + "\r\n");
    EXPECT_EQ(caller.errorReports, line + "\n");
    EXPECT_TRUE(caller.serial.ends_with("Is This What You Want? (Y/n/q): " +
                                        std::string("      \x1b[1;31;40m") + kChangesRefused +
                                        " Press Any Key To Continue\x1b[1;33;40m\r\n"))
        << caller.serial;
    EXPECT_EQ(caller.serialInput, "x");
    EXPECT_TRUE(caller.lockFreeAtLastKey);
    EXPECT_EQ(ListDir(), before);
    EXPECT_EQ(ReadFile("Users.Idx"), "Ann Smith\r\n57\r\n1\r\n~~~~\r\n");
  }
}

// A journal whose plan names anything but the door's own files in the
// installation is damage, whoever wrote it: nothing is renamed, moved or
// erased, every start says so, and --check names it. Today such a journal
// moved a listing out of the installation, or put an outside file in the
// place of Users.Idx, while --check called it a change the next visit finishes.
TEST_F(ChangeJournalTest, APlanNamingAFileNotTheDoorsOwnTouchesNothing) {
  struct Row {
    const char* name;
    JournalRecordType type;
    std::string payload;
    std::string whose;
    std::string named;
  };
  const std::vector<Row> rows = {
      {"a listing moved out", JournalRecordType::kAddPlan, "U57-1.BBS\noutside/stolen.BBS\n",
       "Add's", "\"outside/stolen.BBS\""},
      {"a listing moved up and out", JournalRecordType::kAddPlan, "U57-1.BBS\n../stolen.BBS\n",
       "Add's", "\"../stolen.BBS\""},
      {"the index replaced", JournalRecordType::kAddPlan, "outside/evil\nUsers.Idx\n", "Add's",
       "\"Users.Idx\""},
      {"a listing replaced by an outside file", JournalRecordType::kAddPlan,
       "outside/evil\nU57-2.BBS\n", "Add's", "\"outside/evil\""},
      {"a listing replaced by another listing", JournalRecordType::kAddPlan,
       "U57-1.BBS\nU57-2.BBS\n", "Add's", "\"U57-1.BBS\""},
      {"the second of an import", JournalRecordType::kImportPlan,
       "U57-3.BBS.new-abcdef\nU57-3.BBS\noutside/evil\nU57-4.BBS\n", "--import's",
       "\"outside/evil\""},
      {"an owner's new listings through a directory", JournalRecordType::kImportRanges,
       "57 3 4\n../outside/U9 1 2\n", "--import's", "the record \"../outside/U9\""},
      {"a record through a directory", JournalRecordType::kDeletePlan, "../outside/U9\n1\n2\n",
       "Delete's", "the record \"../outside/U9\""},
      {"a record with a leading zero", JournalRecordType::kDeletePlan, "057\n1\n2\n", "Delete's",
       "the record \"057\""},
      {"a removed owner through a directory", JournalRecordType::kRemovePlan,
       "57 2 1\noutside/U9 2 1\n", "--remove's", "the record \"outside/U9\""},
      // What the sysop's terminal shows of it: no line end, no sequence.
      {"a moved record holding a line end and a terminal's title", JournalRecordType::kDeleteMoved,
       "5\n\x1b]0;owned\x07\xC2\x9B\\", "Delete's",
       "the record \"5\\x0A\\x1B]0;owned\\x07\\xC2\\x9B\\x5C\""},
      {"a name longer than any of the door's", JournalRecordType::kAddPlan,
       "U57-1.BBS\n" + std::string(300, 'x') + "\n", "Add's",
       "\"" + std::string(64, 'x') + "...\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    index.clear();
    AddUser("Ann Smith", "57", {"One", "Two"});
    std::filesystem::create_directories("outside");
    WriteFile("outside/evil", "not the door's\r\n");
    WriteFile("outside/U9-1.BBS", "an outside file\r\n");
    WriteFile("outside/U9-2.BBS", "another\r\n");
    WriteFile(kJournalFileName, EncodeJournalRecord(JournalRecordType::kBegin, "ADD") +
                                    EncodeJournalRecord(row.type, row.payload));
    const std::string line = "The list cannot be changed until this is mended: Dialbook.jnl: " +
                             row.whose + " record names " + row.named +
                             ", which is not one of the door's own files, so nothing it names "
                             "is touched; check Users.Idx and the listing files, then remove "
                             "Dialbook.jnl";
    WriteFile(kLockFileName, "");
    const std::string here = ListDir();
    const std::string outside = ListDir("outside");
    FakePlatform p;
    RecoverAtStart(p, config);
    EXPECT_EQ(p.screen, line + "\r\n");
    EXPECT_EQ(ListDir(), here);
    EXPECT_EQ(ListDir("outside"), outside);
    EXPECT_EQ(ReadFile("outside/evil"), "not the door's\r\n");
    EXPECT_EQ(ReadFile("U57-1.BBS"), ListingText("One"));
    EXPECT_EQ(ReadFile("U57-2.BBS"), ListingText("Two"));
    EXPECT_EQ(ReadFile("Users.Idx"), "Ann Smith\r\n57\r\n2\r\n~~~~\r\n");
    const std::optional<JournalNote> note = InspectChangeFiles(PosixFiles());
    ASSERT_TRUE(note.has_value());
    EXPECT_TRUE(note->problem);
    EXPECT_EQ("The list cannot be changed until this is mended: " + note->line, line);
    std::filesystem::remove_all("outside");
    std::remove(kJournalFileName);
  }
}

// A plan in the door's own form whose listings are not those of the entries
// it changes, as the indexes count them, is damage too: nothing is renamed,
// moved or erased, and --check names it. Today such a plan moved one of the
// door's listings onto another's name, or out of every entry's count.
TEST_F(ChangeJournalTest, APlanWhoseListingsAreNotItsEntriesTouchesNothing) {
  const std::string users = "Ann Smith\r\n57\r\n2\r\nBob Jones\r\n58\r\n1\r\n~~~~\r\n";
  const std::string annAdded = "Ann Smith\r\n57\r\n3\r\nBob Jones\r\n58\r\n1\r\n~~~~\r\n";
  const std::string annDeleted = "Ann Smith\r\n57\r\n1\r\nBob Jones\r\n58\r\n1\r\n~~~~\r\n";
  const std::string withBoard = users + "@21:1/101\r\n9000\r\n2\r\n~~~~\r\n";
  struct Row {
    const char* name;
    std::string users;   // Users.Idx
    std::string temp;    // Temp.Idx, "" for none
    std::vector<std::string> staged;  // files written beside the listings
    JournalRecordType type;
    std::string payload;
    std::string whose;
    std::string detail;
  };
  const std::vector<Row> rows = {
      {"Add's new listing over a counted one", users, annAdded, {"U57-1.BBS.new-abcdef"},
       JournalRecordType::kAddPlan, "U57-1.BBS.new-abcdef\nU57-1.BBS\n", "Add's",
       "\"U57-1.BBS\" is new, but Users.Idx counts it already"},
      {"Add's new listing over another entry's", users, annAdded, {"U58-1.BBS.new-abcdef"},
       JournalRecordType::kAddPlan, "U58-1.BBS.new-abcdef\nU58-1.BBS\n", "Add's",
       "\"U58-1.BBS\" is new, but Users.Idx counts it already"},
      {"Add's listing no index counts", users, "", {"U58-2.BBS.new-abcdef"},
       JournalRecordType::kAddPlan, "U58-2.BBS.new-abcdef\nU58-2.BBS\n", "Add's",
       "\"U58-2.BBS\" is to be counted, but Users.Idx does not count it"},
      {"Delete with an index that lost nothing", users, users, {}, JournalRecordType::kDeletePlan,
       "57\n1\n2\n", "Delete's",
       "record 57's listings go from 2 to 1, but Users.Idx counts 2 and Temp.Idx 2"},
      {"Delete of another entry's listing", users, annDeleted, {}, JournalRecordType::kDeletePlan,
       "58\n1\n1\n", "Delete's",
       "record 58's listings go from 1 to 0, but Users.Idx counts 1 and Temp.Idx 1"},
      {"--remove with the index in place counting them all", users, "", {},
       JournalRecordType::kRemovePlan, "57 2 1\n", "--remove's",
       "record 57's listings go from 2 to 1, but Users.Idx counts 2"},
      {"--remove of an owner the new index keeps whole", users, annDeleted, {},
       JournalRecordType::kRemovePlan, "57 2 1\n58 1 1\n", "--remove's",
       "record 58's listings go from 1 to 0, but Users.Idx counts 1 and Temp.Idx 1"},
      {"--import's new listings over counted ones", users, annAdded,
       {"U57-2.BBS.new-import", "U57-3.BBS.new-import"}, JournalRecordType::kImportRanges,
       "57 2 3\n", "--import's",
       "\"U57-2.BBS\" to \"U57-3.BBS\" are written anew, but Users.Idx counts 2 of record 57's "
       "listings: neither all new nor all there already"},
      {"--import's listing no index counts", users, users, {"U58-2.BBS.new-import"},
       JournalRecordType::kImportRanges, "58 2 2\n", "--import's",
       "\"U58-2.BBS\" is to be counted, but Temp.Idx counts 1 of record 58's listings"},
      {"an older --import's listing over a counted one", users, annAdded,
       {"U57-3.BBS.new-abcdef", "U57-2.BBS.new-abcdef"}, JournalRecordType::kImportPlan,
       "U57-3.BBS.new-abcdef\nU57-3.BBS\nU57-2.BBS.new-abcdef\nU57-2.BBS\n", "--import's",
       "\"U57-2.BBS\" is new, but Users.Idx counts it already"},
      {"the ids' listing no index counts", users, "", {"U58-2.BBS.new-abcdef"},
       JournalRecordType::kIdsPlan, "U58-2.BBS.new-abcdef\nU58-2.BBS\n", "the ids'",
       "\"U58-2.BBS\" is rewritten, but Users.Idx does not count it"},
      {"--net-import's listing over a caller's", withBoard, withBoard, {"U57-1.BBS.new-abcdef"},
       JournalRecordType::kReplacePlan, "R U57-1.BBS.new-abcdef U57-1.BBS\n", "--net-import's",
       "\"U57-1.BBS\" is a caller's here, not another board's"},
      {"--net-import erasing a caller's listing", withBoard, withBoard, {},
       JournalRecordType::kReplacePlan, "E U58-1.BBS\n", "--net-import's",
       "\"U58-1.BBS\" is a caller's here, not another board's"},
      {"--net-import erasing a listing still counted", withBoard, withBoard, {},
       JournalRecordType::kReplacePlan, "E U9000-2.BBS\n", "--net-import's",
       "\"U9000-2.BBS\" is to be erased, but Temp.Idx counts it"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      if (entry.path().filename().string().starts_with("U")) std::filesystem::remove(entry.path());
    }
    std::remove("Temp.Idx");
    index.clear();
    AddUser("Ann Smith", "57", {"One", "Two"});
    AddUser("Bob Jones", "58", {"Three"});
    WriteFile("U9000-1.BBS", ListingText("Far One"));
    WriteFile("U9000-2.BBS", ListingText("Far Two"));
    WriteFile("Users.Idx", row.users);
    if (!row.temp.empty()) WriteFile("Temp.Idx", row.temp);
    for (const std::string& name : row.staged) WriteFile(name, ListingText("Staged " + name));
    WriteFile(kJournalFileName, EncodeJournalRecord(JournalRecordType::kBegin, "ADD") +
                                    EncodeJournalRecord(row.type, row.payload));
    WriteFile(kLockFileName, "");
    const std::map<std::string, std::string> before = Directory();
    const std::string line = "The list cannot be changed until this is mended: Dialbook.jnl: " +
                             row.whose + " record does not fit the index: " + row.detail +
                             ", so nothing it names is touched; check Users.Idx and the listing "
                             "files, then remove Dialbook.jnl";
    FakePlatform p;
    RecoverAtStart(p, config);
    EXPECT_EQ(p.screen, line + "\r\n");
    EXPECT_EQ(Directory(), before);
    const std::optional<JournalNote> note = InspectChangeFiles(PosixFiles());
    ASSERT_TRUE(note.has_value());
    EXPECT_TRUE(note->problem);
    EXPECT_EQ("The list cannot be changed until this is mended: " + note->line, line);
    std::remove(kJournalFileName);
  }
}

}  // namespace
}  // namespace dialbook

namespace dialbook {
namespace {

ImportedListing Imported(const std::string& owner, int16_t record, const std::string& board) {
  ImportedListing listing;
  listing.ownerName = owner;
  listing.ownerRecord = record;
  listing.listing.boardName = board;
  listing.listing.phoneNumber = "555-0000";
  return listing;
}

TEST_F(ChangeJournalTest, RemoveAndImportKilledAnywhereAreWhollyOldOrWhollyNew) {
  const struct {
    const char* name;
    std::function<void(Platform&)> change;
  } rows[] = {
      {"--remove of listings 1 and 3 of 4, and a whole owner",
       [&](Platform& p) { RemoveListings(p, config, {"57-3", "12-1", "57-1"}); }},
      {"--remove of the last two", [&](Platform& p) { RemoveListings(p, config, {"57-4", "57-3"}); }},
      {"--import under an owner and two new ones",
       [&](Platform& p) {
         ImportListings(p, config, {Imported("Cy", 3, "Cy's"), Imported("Ann Smith", 57, "Five"),
                                    Imported("Di", 4, "Di's"), Imported("Cy", 3, "Cy's 2")});
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Restore({});
    index.clear();
    states.clear();
    WriteFile("Header.Ans", "[header]\r\n");
    AddUser("Bob", "12", {"Bob's"});
    AddUser("Ann Smith", "57", {"One", "Two", "Three", "Four"});
    Bulletins();
    EXPECT_GT(KillEverywhere("", row.change), 8);
  }
}

// The plans of changes at the size of a big list read back: --import of
// 50,000 listings (25 owners of 2,000) and --remove of 20,000 of them, each
// stopped by a failed rename right after its plan is journaled, are finished
// by the next start. Today any plan over 64 KiB read back as damage: no
// change on any node, and the listings staged or moved lay orphaned.
TEST_F(ChangeJournalTest, PlansOfFiftyThousandListingsReadBack) {
  // Flushes make no difference to what the directory holds, and 50,000 of
  // them would take most of a minute.
  struct NoFlush : FileSystemLayer {
    NoFlush() : FileSystemLayer(ScopedFakeFiles::Current()) {}
    int Sync(int) override { return 0; }
    int SyncDirectory(const std::string&) override { return 0; }
    int SyncFileSystem(const std::string&) override { return 0; }
  } noFlush;
  ScopedFakeFiles fast(noFlush);
  ScopedFiles fastHere(platform.Env(), noFlush);
  WriteFile("Users.Idx", "");
  const std::vector<ImportedListing> listings = BigImport();
  const auto stopAfterPlan = [&](const std::string& firstRename, const std::function<void()>& change) {
    ScopedFault fault(platform.Env());
    fault.Fail(FileCall::kRename, firstRename, EIO);
    EXPECT_EQ(EndCode([&] { change(); }), EIO);
    EXPECT_TRUE(Exists(kJournalFileName));
  };
  stopAfterPlan("U1-1.BBS", [&] { ImportListings(platform, config, listings); });
  // Its plan is a line per owner, "1 1 2000": the staged names follow from it.
  EXPECT_LT(std::filesystem::file_size(kJournalFileName), 1024u);
  {
    FakePlatform next;
    RecoverAtStart(next, config);
    EXPECT_EQ(next.screen, "");
  }
  EXPECT_FALSE(Exists(kJournalFileName));
  EXPECT_EQ(ReadFile("Users.Idx"), BigIndex(kBigEach));
  EXPECT_EQ(ReadFile("U25-2000.BBS").substr(0, 12), "Board 2000\r\n");

  const std::vector<std::string> ids = BigRemoval();
  stopAfterPlan("U1-1.BBS.moving", [&] { RemoveListings(platform, config, ids); });
  EXPECT_GT(std::filesystem::file_size(kJournalFileName), 64u * 1024);
  {
    FakePlatform next;
    RecoverAtStart(next, config);
    EXPECT_EQ(next.screen, "");
  }
  EXPECT_FALSE(Exists(kJournalFileName));
  EXPECT_EQ(ReadFile("Users.Idx"), BigIndex(kBigEach - kBigRemovedEach));
  EXPECT_EQ(ReadFile("U7-1.BBS").substr(0, 11), "Board 801\r\n");
  EXPECT_EQ(ReadFile("U7-1200.BBS").substr(0, 12), "Board 2000\r\n");
  EXPECT_FALSE(Exists("U7-1201.BBS"));
}

}  // namespace
}  // namespace dialbook
