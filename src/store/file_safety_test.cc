// Files that are not what they seem: links, FIFOs and devices where the
// door reads or writes, permission bits under the host's umask, and a node
// that holds the change lock and stops.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "doorio/door_io.h"
#include "doorio/file_ops.h"
#include "doorio/posix/end_signals_posix.h"
#include "doorio/posix/environment_posix.h"
#include "doorio/testing/end_code.h"
#include "store/add_listing.h"
#include "store/changes/change_journal.h"
#include "store/changes/change_lock.h"
#include "store/changes/change_recovery.h"
#include "store/changes/change_session.h"
#include "store/edit_listing.h"
#include "store/testing/operations_fixture.h"

namespace dialbook {
namespace {

constexpr const char* kAddKeys =
    "Two\rSysop of Two\r2125551234" "24 hours\rNew York\rV.34\rYNYNY" "About Two\rMore\rY";

unsigned Mode(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 01000000;
}

bool IsLink(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

struct FileSafetyTest : OperationsTest {};

// Today's Temp.Idx was opened through a link: the link's target was
// overwritten and Users.Idx became the link.
TEST_F(FileSafetyTest, TempIdxLinkIsRemovedNotFollowed) {
  AddUser("Ann Smith", "57", {"One"});
  WriteFile("victim", "precious\n");
  ASSERT_EQ(symlink("victim", "Temp.Idx"), 0);
  platform.serialInput = kAddKeys;
  AddListing(platform, context, config, working);
  EXPECT_EQ(ReadFile("victim"), "precious\n");
  EXPECT_FALSE(IsLink("Users.Idx"));
  EXPECT_EQ(ReadFile("Users.Idx"), "Ann Smith\r\n57\r\n2\r\n~~~~\r\n");
  EXPECT_FALSE(Exists("Temp.Idx"));
}

// Today an Add created the dangling link's target and left it.
TEST_F(FileSafetyTest, DanglingLockLinkIsOneClearErrorAndCreatesNothing) {
  AddUser("Ann Smith", "57", {"One"});
  std::filesystem::create_directory("elsewhere");
  ASSERT_EQ(symlink("elsewhere/made", kLockFileName), 0);
  platform.serialInput = kAddKeys;
  EXPECT_EQ(EndCode([&] { AddListing(platform, context, config, working); }), ELOOP);
  EXPECT_EQ(ListDir("elsewhere"), "");
  EXPECT_TRUE(platform.screen.ends_with(
      "File error 40 (Too many levels of symbolic links): Dialbook.lck\r\n"));
  EXPECT_EQ(platform.errorReports,
            "File error 40 (Too many levels of symbolic links): Dialbook.lck (lock)\n");
  EXPECT_EQ(ReadFile("Users.Idx"), "Ann Smith\r\n57\r\n1\r\n~~~~\r\n");
}

// A sysop links the board's own text file to the bulletin: the target is
// rewritten (whole, beside it), the link stays. /dev/null takes a bulletin
// that is switched off.
TEST_F(FileSafetyTest, LinkedBulletinIsWrittenWhereItPointsAndADeviceDirectly) {
  AddUser("Ann Smith", "57", {"One"});
  std::filesystem::create_directories("board/text");
  WriteFile("board/text/bbslist.txt", "old\r\n");
  ASSERT_EQ(chmod("board/text/bbslist.txt", 0640), 0);
  ASSERT_EQ(symlink("board/text/bbslist.txt", "Full.txt"), 0);
  config.shortBulletinPath = "/dev/null";
  platform.serialInput = kAddKeys;
  AddListing(platform, context, config, working);
  EXPECT_TRUE(IsLink("Full.txt"));
  EXPECT_TRUE(ReadFile("board/text/bbslist.txt").starts_with("[header]\r\n"));
  EXPECT_EQ(Mode("board/text/bbslist.txt"), 0640u);
  EXPECT_EQ(ListDir("board/text"), "bbslist.txt");
  EXPECT_FALSE(Exists(kJournalFileName));
  EXPECT_EQ(platform.screen, "");
  // Recovery leaves /dev alone and writes through the link again.
  ChangeJournal journal(PosixFiles());
  ASSERT_EQ(journal.Begin("EDIT"), 0);
  FakePlatform next;
  RecoverAtStart(next, config);
  EXPECT_EQ(next.screen, "");
  EXPECT_TRUE(IsLink("Full.txt"));
  EXPECT_FALSE(Exists(kJournalFileName));
}

// One rule for every file: a rewritten file keeps its permission bits, a
// new one gets 0666 less the umask. Today Users.Idx went to 0600 under 077
// and listings and bulletins were 0644 whatever the umask.
TEST_F(FileSafetyTest, ModesFollowTheReplacedFileOrTheUmask) {
  for (mode_t mask : {mode_t{077}, mode_t{022}}) {
    SCOPED_TRACE(mask);
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      std::filesystem::remove_all(entry.path());
    }
    index.clear();
    WriteFile("Header.Ans", "[header]\r\n");
    WriteFile("Enter.ans", "[enter]\r\n");
    AddUser("Ann Smith", "57", {"One"});
    ASSERT_EQ(chmod("Users.Idx", 0664), 0);
    ASSERT_EQ(chmod("U57-1.BBS", 0604), 0);
    WriteFile("Short.txt", "old\r\n");
    ASSERT_EQ(chmod("Short.txt", 0640), 0);
    const mode_t old = umask(mask);
    FakePlatform add;
    add.serialInput = kAddKeys;
    AddListing(add, context, config, working);
    FakePlatform edit;
    edit.serialInput = "1\rQ";
    EditListing(edit, context, config, working);
    umask(old);
    const unsigned fresh = 0666 & ~mask;
    EXPECT_EQ(Mode("Users.Idx"), 0664u);
    EXPECT_EQ(Mode("U57-1.BBS"), 0604u);
    EXPECT_EQ(Mode("Short.txt"), 0640u);
    EXPECT_EQ(Mode("U57-2.BBS"), fresh);
    EXPECT_EQ(Mode("Full.txt"), fresh);
    EXPECT_EQ(Mode(kLockFileName), fresh);
  }
}

// A node that holds the lock and stops: a change says so after its first
// span and gives up at its limit with no change; a signal to end stops the
// wait at once.
TEST_F(FileSafetyTest, ChangeWaitingForAStoppedNodeTellsAndGivesUp) {
  AddUser("Ann Smith", "57", {"One"});
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    ChangeLock lock(PosixFiles());
    if (lock.Try() != 0) _exit(1);
    (void)!write(ready[1], "x", 1);
    raise(SIGSTOP);
    _exit(0);
  }
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  const auto start = std::chrono::steady_clock::now();
  ChangeLock lock(PosixFiles());
  using std::chrono::milliseconds;
  EXPECT_EQ(lock.Wait(platform, context, {milliseconds(100), milliseconds(300)}), EWOULDBLOCK);
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(300));
  EXPECT_EQ(platform.serial, "Another node is changing the list. Please wait...\r\n");
  kill(holder, SIGKILL);
  int status;
  waitpid(holder, &status, 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_EQ(lock.Try(), 0);  // the lock goes with the process that held it
}

// The wait is on the lock itself: the change goes on once the other node
// lets go, however long its limit.
TEST_F(FileSafetyTest, ChangeWaitingTakesTheLockWhenTheOtherNodeLetsGo) {
  auto held = std::make_unique<ChangeLock>(PosixFiles());
  ASSERT_EQ(held->Try(), 0);
  std::thread other([&held] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    held.reset();
  });
  ChangeLock lock(PosixFiles());
  EXPECT_EQ(lock.Wait(platform, context, {std::chrono::minutes(1), std::chrono::minutes(1)}), 0);
  other.join();
  EXPECT_EQ(platform.serial, "");
}

// The wait asks its platform's environment: a request to end there gives up
// at once, with nothing said.
TEST_F(FileSafetyTest, RequestToEndGivesUpTheWait) {
  ChangeLock held(PosixFiles());
  ASSERT_EQ(held.Try(), 0);
  FakePlatform p;
  p.environment.endRequested = true;
  ChangeLock lock(PosixFiles());
  EXPECT_EQ(lock.Wait(p, context, {std::chrono::seconds(0), std::chrono::seconds(20)}), EWOULDBLOCK);
  EXPECT_EQ(p.serial, "");
}

TEST_F(FileSafetyTest, SignalToEndStopsTheWaitAtOnce) {
  ChangeLock held(PosixFiles());
  ASSERT_EQ(held.Try(), 0);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const auto start = std::chrono::steady_clock::now();
  const pid_t waiter = fork();
  if (waiter == 0) {
    InstallEndSignals();
    PosixEnvironment real;  // the signal the Linux layer notes
    FakePlatform p;
    p.environmentInUse = &real;
    ChangeLock lock(PosixFiles());
    (void)!write(ready[1], "x", 1);
    _exit(lock.Wait(p, context, {std::chrono::seconds(20), std::chrono::seconds(20)}) ==
                  EWOULDBLOCK &&
                  p.serial.empty()
              ? 0
              : 1);
  }
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  kill(waiter, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(waiter, &status, 0), waiter);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
  close(ready[0]);
  close(ready[1]);
}

// Today a counted listing that is a FIFO hung the bulletins in open(),
// under the lock, and one linked to /dev/zero spun for ever.
TEST_F(FileSafetyTest, CountedListingThatIsNotAFileIsOneError) {
  for (const char* kind : {"fifo", "zero"}) {
    SCOPED_TRACE(kind);
    std::remove("U57-2.BBS");
    std::remove(kJournalFileName);
    index.clear();
    AddUser("Ann Smith", "57", {"One", "Two"});
    std::remove("U57-2.BBS");
    if (kind == std::string("fifo")) ASSERT_EQ(mkfifo("U57-2.BBS", 0644), 0);
    else ASSERT_EQ(symlink("/dev/zero", "U57-2.BBS"), 0);
    FakePlatform caller;
    caller.serialInput = "1\rQ";
    EXPECT_EQ(EndCode([&] { EditListing(caller, context, config, working); }), kErrorNotAFile);
    EXPECT_TRUE(caller.screen.ends_with("File error 124 (Not a regular file): U57-2.BBS\r\n"))
        << caller.screen;
  }
}

}  // namespace
}  // namespace dialbook
