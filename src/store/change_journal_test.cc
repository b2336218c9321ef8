#include "store/change_journal.h"

#include <filesystem>
#include <map>

#include "doorio/file_ops.h"
#include "store/add_listing.h"
#include "store/delete_listing.h"
#include "store/operations_fixture.h"

namespace dialbook {
namespace {

// Thrown from inside a file call: the door dies at that instant and makes no
// further call, as under SIGKILL.
struct Killed {};

// Kills the door at its `nth` file call from now on.
struct KillAt {
  explicit KillAt(int nth) {
    SetFaultHook([this, nth](FileCall, const std::string&) -> int {
      if (++calls == nth) throw Killed{};
      return 0;
    });
  }
  ~KillAt() { SetFaultHook(nullptr); }
  int calls = 0;
};

// The files that hold the directory: the index and every listing file.
std::map<std::string, std::string> Directory() {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (name == "Users.Idx" || (name.front() == 'U' && name.ends_with(".BBS"))) {
      files[name] = ReadFile(name);
    }
  }
  return files;
}

struct ChangeJournalTest : OperationsTest {
  // Runs `change` killed at each file call in turn, recovers as the next
  // door would, and checks the directory is wholly `before` or `after`.
  template <typename Change>
  void KillEverywhere(const std::string& keys, Change change,
                      const std::map<std::string, std::string>& before,
                      const std::map<std::string, std::string>& after) {
    const std::map<std::string, std::string> start = Directory();
    bool finished = false;
    for (int nth = 1; !finished; ++nth) {
      SCOPED_TRACE("killed at file call " + std::to_string(nth));
      for (const auto& [name, bytes] : start) WriteFile(name, bytes);
      for (const auto& [name, bytes] : after) {
        if (!start.count(name)) std::remove(name.c_str());
      }
      FakePlatform caller;
      caller.serialInput = keys;
      {
        KillAt kill(nth);
        try {
          change(caller);
          finished = true;
        } catch (const Killed&) {
        }
      }
      RecoverInterruptedChange(caller, config);
      const std::map<std::string, std::string> found = Directory();
      EXPECT_TRUE(found == before || found == after) << "neither the old nor the new directory";
      EXPECT_FALSE(Exists(kJournalFileName));
    }
  }
};

TEST_F(ChangeJournalTest, DeleteKilledAnywhereIsWhollyOldOrWhollyNew) {
  AddUser("Bob", "12", {"Bob's"});
  AddUser("Ann Smith", "57", {"One", "Two", "Three", "Four"});
  const auto before = Directory();
  auto after = before;
  after["Users.Idx"] = "Bob\r\n12\r\n1\r\nAnn Smith\r\n57\r\n3\r\n~~~~\r\n";
  after["U57-2.BBS"] = ListingText("Three");
  after["U57-3.BBS"] = ListingText("Four");
  after.erase("U57-4.BBS");
  KillEverywhere(
      "2\r", [&](Platform& p) { DeleteListing(p, context, config, working); }, before, after);
}

TEST_F(ChangeJournalTest, AddKilledAnywhereIsWhollyOldOrWhollyNew) {
  AddUser("Ann Smith", "57", {"One"});
  const auto before = Directory();
  auto after = before;
  after["Users.Idx"] = "Ann Smith\r\n57\r\n2\r\n~~~~\r\n";
  const std::string keys = "Two\rSysop of Two\r2125551234" "24 hours\rNew York\rV.34\rYNYNY"
                           "About Two\rMore\rY";
  after["U57-2.BBS"] = ListingText("Two");
  auto orphan = before;  // killed after the new file, before the index: not counted
  orphan["U57-2.BBS"] = ListingText("Two");
  const std::map<std::string, std::string> start = Directory();
  for (int nth = 1;; ++nth) {
    SCOPED_TRACE("killed at file call " + std::to_string(nth));
    for (const auto& [name, bytes] : start) WriteFile(name, bytes);
    std::remove("U57-2.BBS");
    FakePlatform caller;
    caller.serialInput = keys;
    bool finished = false;
    {
      KillAt kill(nth);
      try {
        AddListing(caller, context, config, working);
        finished = true;
      } catch (const Killed&) {
      }
    }
    RecoverInterruptedChange(caller, config);
    const auto found = Directory();
    EXPECT_TRUE(found == before || found == orphan || found == after);
    EXPECT_FALSE(Exists(kJournalFileName));
    if (finished) break;
  }
}

TEST_F(ChangeJournalTest, RecoveryRebuildsTheBulletins) {
  AddUser("Ann Smith", "57", {"One"});
  WriteFile(kJournalFileName, "EDIT\r\n");
  RecoverInterruptedChange(platform, config);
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
  WriteFile(kJournalFileName, "ADD\r\n");
  RecoverInterruptedChange(platform, config);
  EXPECT_EQ(ListDir(), "Dialbook.lck Enter.ans Enter1.ans Header.Ans Notes.new-abcdef Short.txt "
                       "U57-1.BBS Users.Idx out");
  EXPECT_EQ(ListDir("out"), "Full.txt Other.txt.new-zzzzzz");
}

TEST_F(ChangeJournalTest, WithoutAJournalNothingIsTouched) {
  AddUser("Ann Smith", "57", {"One", "Three"});
  std::remove("U57-1.BBS");  // looks inconsistent, but is no change of ours
  WriteFile("U57-5.BBS", ListingText("Five"));
  const std::string before = ListDir();
  RecoverInterruptedChange(platform, config);
  EXPECT_EQ(ListDir(), before);
}

}  // namespace
}  // namespace dialbook
