// --rebuild killed at any of its file calls: the next start finds the
// journal it keeps and leaves no half-written bulletin or output behind.
#include "startup/rebuild.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "doorio/testing/fake_platform.h"
#include "doorio/testing/fault_injection.h"
#include "doorio/testing/temp_dir.h"
#include "store/changes/change_journal.h"
#include "store/changes/change_recovery.h"

namespace dialbook {
namespace {

// Every name under the installation, sorted, with its directory.
std::string AllNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) {
    names.push_back(entry.path().lexically_relative(".").string());
  }
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const std::string& name : names) joined += name + " ";
  return joined;
}

// Today a killed --rebuild left NAME.new-XXXXXX files (32 MB in a web root
// after three kills) that no later change removed.
// One listing, the bulletins and two outputs in the current directory.
void SmallInstallation() {
  WriteFile("Dbk.cfg", ".\r\nFull.txt\r\nShort.txt\r\nTest BBS\r\nspare\r\n");
  WriteFile("Header.ans", "[header]\r\n");
  WriteFile("Users.Idx", "Ann\r\n57\r\n1\r\n~~~~\r\n");
  WriteFile("U57-1.BBS", "One\r\nJoe\r\n212\r\n555-1234\r\n24h\r\nNYC\r\n28.8\r\nY\r\nN\r\nY\r\nN\r\nY\r\n"
                         "Fun\r\n\r\n");
  std::filesystem::create_directories("web");
  WriteFile("Dialbook.ini", "[exports]\r\nhtml = web/index.html\r\njson = web/list.json\r\n");
}

TEST(RebuildOutputs, KilledAnywhereItsHalfWrittenFilesGoAtTheNextStart) {
  TempDir dir;
  SmallInstallation();
  {
    TextOut out;
    ASSERT_EQ(RebuildOutputs(DoorOptions{}, out), 0);
  }
  const std::string whole = AllNames();
  DoorConfig config;
  config.fullBulletinPath = "Full.txt";
  config.shortBulletinPath = "Short.txt";
  int kills = 0;
  for (int nth = 1;; ++nth) {
    SCOPED_TRACE("killed at call " + std::to_string(nth));
    const int code = RunKilledAtCall(nth, [] {
      FakeEnvironment environment;  // made under the kill's layer, so it has it
      TextOut out;
      return RebuildOutputs(environment, DoorOptions{}, out);
    });
    if (code >= 0) {
      EXPECT_EQ(code, 0);
      break;
    }
    ++kills;
    FakePlatform next;
    RecoverAtStart(next, config);
    EXPECT_EQ(next.screen, "");
    EXPECT_EQ(AllNames(), whole);
  }
  EXPECT_GT(kills, 8);
}

// A clock that moves on 31 seconds at each look: past the whole lock wait
// at once.
struct HurriedEnvironment : FakeEnvironment {
  std::chrono::steady_clock::time_point now{};
  std::chrono::steady_clock::time_point Now() override { return now += std::chrono::seconds(31); }
};

// What `run` writes to standard error, where a sysop's command tells the sysop.
template <typename Run>
std::string StandardError(Run run) {
  std::fflush(stderr);
  const int saved = dup(2);
  const int file = open("told.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(file, 2);
  close(file);
  run();
  dup2(saved, 2);
  close(saved);
  const std::string text = ReadFile("told.txt");
  std::remove("told.txt");
  return text;
}

// Another node's change that outlasts the wait: --rebuild ends 75, as every
// other sysop's command does after the wait, in one line, writing nothing.
TEST(RebuildOutputs, AChangeOnAnotherNodePastTheWaitEnds75WritingNothing) {
  TempDir dir;
  SmallInstallation();
  WriteFile("Dialbook.lck", "");
  const int held = open("Dialbook.lck", O_RDWR);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const std::string names = AllNames();
  HurriedEnvironment environment;
  TextOut out;
  int code = -1;
  const std::string told =
      StandardError([&] { code = RebuildOutputs(environment, DoorOptions{}, out); });
  EXPECT_EQ(code, 75);
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(told, "Another node kept the list locked; nothing was rewritten.\n");
  EXPECT_EQ(AllNames(), names);
  close(held);
}

}  // namespace
}  // namespace dialbook
