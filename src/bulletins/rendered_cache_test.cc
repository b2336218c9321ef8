#include "bulletins/rendered_cache.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bulletins/rewrite_bulletins.h"
#include "doorio/file_system.h"
#include "doorio/testing/fake_platform.h"
#include "doorio/testing/fault_injection.h"
#include "doorio/testing/temp_dir.h"
#include "listings/listing_files.h"

namespace dialbook {
namespace {

// Every output there is, written to files of this directory.
const char kOutputs[] =
    "[exports]\nansi_full = full.ans\nansi_short = short.ans\ntext_full = full.txt\n"
    "text_short = short.txt\nhtml = list.html\njson = list.json\n";
const char* const kOutputFiles[] = {"Full.Bbs", "Short.Bbs", "full.ans", "short.ans",
                                    "full.txt", "short.txt", "list.html", "list.json"};

std::string Listing(const std::string& board) {
  return board + "\r\nSysop\r\n212\r\n555-1234\r\n24h\r\nTown\r\n33.6\r\nY\r\nN\r\nY\r\nN\r\nY\r\n" +
         "First line\r\nSecond line\r\n";
}

// The clock an hour on: every file of the test is long settled.
int64_t Later() { return SystemWallClock() + 3'600'000'000'000; }

// Counts the listing files opened, and can show every file's change time as
// one fixed second, as a file system with coarse (or no) change times does.
// Flushes cost nothing: they make no difference to what the files hold.
struct WatchedFiles : FileSystemLayer {
  WatchedFiles() : FileSystemLayer(PosixFiles()) {}
  int Sync(int) override { return 0; }
  int SyncDirectory(const std::string&) override { return 0; }
  int Open(const std::string& path, int flags, unsigned mode) override {
    if (path.ends_with(".BBS")) ++listingsOpened;
    return FileSystemLayer::Open(path, flags, mode);
  }
  int Stat(const std::string& path, struct stat& info, bool follow) override {
    if (path.ends_with(".BBS")) ++listingsLookedAt;
    const int error = FileSystemLayer::Stat(path, info, follow);
    if (error == 0 && coarse) info.st_ctim = {1'000'000, 0};
    return error;
  }
  int Fstat(int fd, struct stat& info) override {
    const int error = FileSystemLayer::Fstat(fd, info);
    if (error == 0 && coarse) info.st_ctim = {1'000'000, 0};
    return error;
  }
  long CopyRange(int from, long offset, int to, unsigned long size) override {
    ++copies;
    if (kernelCannotCopy) return -EXDEV;
    return FileSystemLayer::CopyRange(from, offset, to, size);
  }
  int listingsOpened = 0;
  int listingsLookedAt = 0;
  int copies = 0;
  bool coarse = false;
  bool kernelCannotCopy = false;  // as between two file systems
};

struct RenderedCacheTest : ::testing::Test {
  RenderedCacheTest() {
    WriteFile("Header.Ans", "[header]\r\n");
    WriteFile("Header.asc", "[header]\r\n");
    WriteFile("Dialbook.ini", kOutputs);
    WriteFile("Users.Idx", "Ann\r\n57\r\n2\r\n~~~~\r\nBob\r\n8\r\n1\r\n~~~~\r\n");
    WriteFile("U57-1.BBS", Listing("Alpha"));
    WriteFile("U57-2.BBS", Listing("Bravo"));
    WriteFile("U8-1.BBS", Listing("Charlie"));
    config.fullBulletinPath = "Full.Bbs";
    config.shortBulletinPath = "Short.Bbs";
  }

  // Every output's bytes after a rewrite.
  std::vector<std::string> Rewrite(Rewrite when, WallClock clock,
                                   const ListingsSeen* seen = nullptr) {
    ScopedFakeFiles watching(files);
    FakePlatform platform;
    ListingRecord working;
    RewriteBulletins(platform, config, working, when, clock, seen);
    EXPECT_EQ(platform.screen, "");
    std::vector<std::string> outputs;
    for (const char* name : kOutputFiles) outputs.push_back(ReadFile(name));
    return outputs;
  }
  // What every listing file gives when each is read: the store copied to a
  // directory of its own and rewritten there, so that the outputs and the
  // cache here stay the very files they are.
  std::vector<std::string> FromTheFiles() {
    const std::filesystem::path here = std::filesystem::current_path();
    TempDir copy;
    for (const auto& entry : std::filesystem::directory_iterator(here)) {
      const std::string name = entry.path().filename().string();
      if (entry.is_regular_file() && !name.starts_with(kRenderedCacheFileName)) {
        std::filesystem::copy_file(entry.path(), name);
      }
    }
    return Rewrite(Rewrite::kFromTheFiles, SystemWallClock);
  }

  TempDir dir;
  DoorConfig config;
  WatchedFiles files;
};

TEST_F(RenderedCacheTest, UnchangedListingsAreCopiedAndAChangedOneIsRead) {
  const auto first = Rewrite(Rewrite::kAfterChange, Later);
  EXPECT_EQ(files.listingsOpened, 3);
  EXPECT_EQ(first, FromTheFiles());
  // Only the last listing is read, which the walk leaves in the working
  // record.
  files.listingsOpened = 0;
  EXPECT_EQ(Rewrite(Rewrite::kAfterChange, Later), first);
  EXPECT_EQ(files.listingsOpened, 1);

  // A listing written anew (as the door writes: a new file renamed in
  // place), one added to an owner before others, and a new owner at the
  // end: only those are read.
  WriteFile("U57-2.BBS.tmp", Listing("Bravo Two"));
  std::filesystem::rename("U57-2.BBS.tmp", "U57-2.BBS");
  WriteFile("Users.Idx", "Ann\r\n57\r\n3\r\n~~~~\r\nBob\r\n8\r\n1\r\n~~~~\r\nCy\r\n9\r\n1\r\n~~~~\r\n");
  WriteFile("U57-3.BBS", Listing("Echo"));
  WriteFile("U9-1.BBS", Listing("Delta"));
  files.listingsOpened = 0;
  const auto second = Rewrite(Rewrite::kAfterChange, Later);
  EXPECT_EQ(files.listingsOpened, 3);
  EXPECT_EQ(second, FromTheFiles());
  EXPECT_NE(second, first);

  // An owner gone: the others are still copied, and the last read once.
  WriteFile("Users.Idx", "Bob\r\n8\r\n1\r\n~~~~\r\nCy\r\n9\r\n1\r\n~~~~\r\n");
  files.listingsOpened = 0;
  const auto third = Rewrite(Rewrite::kAfterChange, Later);
  EXPECT_EQ(files.listingsOpened, 1);
  EXPECT_EQ(third, FromTheFiles());
}

// A cache far larger than one read of it (frames across every boundary of
// its reads) is copied whole.
TEST_F(RenderedCacheTest, LargeCacheIsCopiedWhole) {
  std::string index;
  for (int user = 1; user <= 1000; ++user) {
    index += "User " + std::to_string(user) + "\r\n" + std::to_string(user) + "\r\n4\r\n";
    for (int n = 1; n <= 4; ++n) {
      WriteFile(ListingFileName(std::to_string(user), n),
                Listing("Board " + std::to_string(user * 10 + n)));
    }
  }
  WriteFile("Users.Idx", index + "~~~~\r\n");
  const auto first = Rewrite(Rewrite::kAfterChange, Later);
  ASSERT_GT(ReadFile(kRenderedCacheFileName).size(), 3u * 64 * 1024);
  files.listingsOpened = 0;
  EXPECT_EQ(Rewrite(Rewrite::kAfterChange, Later), first);
  EXPECT_EQ(files.listingsOpened, 1);  // the last, for the working record
}

// Keys a listing changed behind the door's back cannot hide behind: its
// size and modification time put back, or another file of the same size
// on the same inode (which a removed file's number often is at once).
TEST_F(RenderedCacheTest, ListingChangedBehindTheDoorsBackIsRead) {
  struct Row {
    const char* name;
    void (*change)();
  };
  const Row rows[] = {
      {"the same size and modification time",
       [] {
         struct stat before;
         ASSERT_EQ(stat("U57-1.BBS", &before), 0);
         WriteFile("U57-1.BBS", Listing("Omega"));  // as many bytes as "Alpha"
         const timespec times[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(utimensat(AT_FDCWD, "U57-1.BBS", times, 0), 0);
       }},
      {"a new file on a reused inode",
       [] {
         struct stat before;
         ASSERT_EQ(stat("U57-1.BBS", &before), 0);
         std::filesystem::remove("U57-1.BBS");
         WriteFile("U57-1.BBS", Listing("Sigma"));
         const timespec times[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(utimensat(AT_FDCWD, "U57-1.BBS", times, 0), 0);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WriteFile("U57-1.BBS", Listing("Alpha"));
    (void)Rewrite(Rewrite::kAfterChange, Later);
    row.change();
    const auto after = Rewrite(Rewrite::kAfterChange, Later);
    EXPECT_EQ(after, FromTheFiles());
    EXPECT_NE(after[0].find(ReadFile("U57-1.BBS").substr(0, 5)), std::string::npos);
  }
}

// Where the kernel cannot copy between the two files (another file system,
// one that cannot), the bytes are read and written: the same outputs.
TEST_F(RenderedCacheTest, ListingsAreCopiedWhereTheKernelCannotCopy) {
  const auto first = Rewrite(Rewrite::kAfterChange, Later);
  files.kernelCannotCopy = true;
  files.listingsOpened = 0;
  EXPECT_EQ(Rewrite(Rewrite::kAfterChange, Later), first);
  EXPECT_EQ(files.listingsOpened, 1);  // the last, for the working record
  EXPECT_GT(files.copies, 0);
}

// The cache names each old output by its device, inode, size and times: an
// output changed or replaced since (whatever it holds now, even with its
// size and modification time put back) is not copied from, and every
// listing is read. A copy from it would show: its bytes are all "X".
TEST_F(RenderedCacheTest, OldOutputChangedOrReplacedIsNotCopiedFrom) {
  struct Row {
    const char* name;
    void (*change)(const std::string& output);
  };
  const Row rows[] = {
      {"written in place, its size and times put back",
       [](const std::string& output) {
         struct stat before;
         ASSERT_EQ(stat(output.c_str(), &before), 0);
         const int fd = open(output.c_str(), O_WRONLY);
         ASSERT_GE(fd, 0);
         const std::string junk(static_cast<std::size_t>(before.st_size), 'X');
         ASSERT_EQ(write(fd, junk.data(), junk.size()), static_cast<ssize_t>(junk.size()));
         close(fd);
         const timespec times[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(utimensat(AT_FDCWD, output.c_str(), times, 0), 0);
       }},
      {"replaced by another file of its size and times",
       [](const std::string& output) {
         struct stat before;
         ASSERT_EQ(stat(output.c_str(), &before), 0);
         WriteFile("other", std::string(static_cast<std::size_t>(before.st_size), 'X'));
         const timespec times[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(utimensat(AT_FDCWD, "other", times, 0), 0);
         std::filesystem::rename("other", output);
       }},
      {"cut short", [](const std::string& output) {
         std::filesystem::resize_file(output, std::filesystem::file_size(output) / 2);
       }},
      {"gone", [](const std::string& output) { std::filesystem::remove(output); }},
  };
  for (const Row& row : rows) {
    for (const std::string output : {"Full.Bbs", "list.json"}) {
      SCOPED_TRACE(std::string(row.name) + ": " + output);
      (void)Rewrite(Rewrite::kAfterChange, Later);
      row.change(output);
      files.listingsOpened = 0;
      const auto after = Rewrite(Rewrite::kAfterChange, Later);
      EXPECT_EQ(files.listingsOpened, 3);
      EXPECT_EQ(after, FromTheFiles());
    }
  }
}

// A door killed anywhere in a walk (at any of its file calls, so that no
// line of it runs after that) leaves outputs and a cache that either agree
// or that the cache's keys reject: the next walk gives the files' own
// outputs.
TEST_F(RenderedCacheTest, WalkKilledAnywhereLeavesOutputsTheNextWalkGetsRight) {
  int kills = 0;
  for (int nth = 1;; ++nth) {
    SCOPED_TRACE("killed at file call " + std::to_string(nth));
    std::filesystem::remove(kRenderedCacheFileName);
    WriteFile("U57-2.BBS", Listing("Bravo"));
    (void)Rewrite(Rewrite::kAfterChange, Later);
    // One listing changed as the door changes one: the walk copies the rest.
    WriteFile("U57-2.BBS.tmp", Listing("Bravo Two"));
    std::filesystem::rename("U57-2.BBS.tmp", "U57-2.BBS");
    const pid_t child = fork();
    if (child == 0) {
      KillAtCall kill(nth);
      FakePlatform platform;
      ListingRecord working;
      RewriteBulletins(platform, config, working, Rewrite::kAfterChange, Later);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFEXITED(status)) break;
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ++kills;
    EXPECT_EQ(Rewrite(Rewrite::kAfterChange, Later), FromTheFiles());
  }
  EXPECT_GT(kills, 20);
}

// A cache that does not hold together, or was made for other outputs or
// settings, is not trusted: every listing past its trusted part is read. A
// block taken from it by mistake would show in the outputs: a flipped bit
// as it is, a foreign block in another character set.
TEST_F(RenderedCacheTest, DamagedOrForeignCacheIsMadeAgainFromTheFiles) {
  WriteFile("U57-2.BBS", Listing("Caf\x82"));  // CP437, UTF-8 in the text outputs when asked
  (void)Rewrite(Rewrite::kAfterChange, Later);
  const std::string good = ReadFile(kRenderedCacheFileName);
  ASSERT_GT(good.size(), 500u);
  const std::string ini = kOutputs;
  std::vector<std::pair<std::string, std::string>> rows;  // the cache, Dialbook.ini
  for (std::size_t at = 0; at < good.size(); at += 211) {
    std::string flipped = good;
    flipped[at] ^= 0x04;
    rows.push_back({flipped, ini});
    rows.push_back({good.substr(0, at), ini});
  }
  rows.push_back({good, ini + "text_encoding = utf-8\n"});
  rows.push_back({good, "[exports]\njson = list.json\n"});
  for (const auto& [cache, settings] : rows) {
    SCOPED_TRACE(testing::Message() << cache.size() << " bytes, " << settings);
    WriteFile(kRenderedCacheFileName, cache);
    WriteFile("Dialbook.ini", settings);
    const auto outputs = Rewrite(Rewrite::kAfterChange, Later);
    EXPECT_EQ(outputs, FromTheFiles());
  }
}

// On a file system whose change times are coarse, a listing read within a
// tick of its last change may change again unseen: it is read the next
// time. And a clock that has gone back since the cache was made cannot
// tell which entries are settled: they are read again too.
TEST_F(RenderedCacheTest, UnsettledEntriesAndAClockGoneBackAreReadAgain) {
  files.coarse = true;  // every change time is one second, 1'000'000
  const int64_t atTheChange = 1'000'000'000'000'000 + 500'000'000;
  struct Row {
    const char* name;
    int64_t made;  // the clock when the cache is made
    int64_t now;   // and when it is used
    int opened;    // listing files read the second time (the last is read in any case)
  };
  const Row rows[] = {
      {"made in the tick of the change", atTheChange, atTheChange + 3'600'000'000'000, 3},
      {"made long after it", atTheChange + 60'000'000'000, atTheChange + 120'000'000'000, 1},
      {"the clock gone back", atTheChange + 60'000'000'000, atTheChange + 30'000'000'000, 3},
  };
  static int64_t clock;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove(kRenderedCacheFileName);
    clock = row.made;
    (void)Rewrite(Rewrite::kAfterChange, [] { return clock; });
    // Written in place with the same size: a coarse clock shows no change.
    WriteFile("U57-1.BBS", Listing(row.opened == 1 ? "Alpha" : "Omega"));
    files.listingsOpened = 0;
    clock = row.now;
    const auto outputs = Rewrite(Rewrite::kAfterChange, [] { return clock; });
    EXPECT_EQ(files.listingsOpened, row.opened);
    EXPECT_EQ(outputs, FromTheFiles());
    WriteFile("U57-1.BBS", Listing("Alpha"));
  }
}

// The ids a new listing's id is checked against come from the cache where
// it holds a listing as its file is now, whatever outputs it was made for.
TEST_F(RenderedCacheTest, IdsOfUnchangedListingsComeFromTheCache) {
  WriteFile("U57-1.BBS", Listing("Alpha") + "\x1a" "Id: 0123ABCD\r\n");
  WriteFile("U8-1.BBS", Listing("Charlie") + "\x1a" "Id: 4567EFGH\r\n");
  (void)Rewrite(Rewrite::kAfterChange, Later);
  WriteFile("Dialbook.ini", "[exports]\njson = list.json\n");
  WriteFile("U57-2.BBS.tmp", Listing("Bravo") + "\x1a" "Id: 89JKMNPQ\r\n");
  std::filesystem::rename("U57-2.BBS.tmp", "U57-2.BBS");
  std::string ids;
  files.listingsOpened = 0;
  EachListingId(files, [&](const std::string& name, const std::string& id) {
    ids += name + "=" + id + " ";
  }, Later);
  EXPECT_EQ(ids, "U57-1.BBS=0123ABCD U57-2.BBS=89JKMNPQ U8-1.BBS=4567EFGH ");
  EXPECT_EQ(files.listingsOpened, 1);
}

// What a change found as it began spares the walk at its end a second look
// at every listing: only the files of the records the change writes are
// looked at again. A listing without an id is looked at again too (the
// change gives it one), and what was found with another cache than the
// walk's is not used.
TEST_F(RenderedCacheTest, WalkAtAChangesEndLooksAgainOnlyAtTheRecordsItWrites) {
  WriteFile("U57-1.BBS", Listing("Alpha") + "\x1a" "Id: 0123ABCD\r\n");
  WriteFile("U8-1.BBS", Listing("Charlie") + "\x1a" "Id: 4567EFGH\r\n");
  WriteFile("U9-1.BBS", Listing("Delta"));
  WriteFile("Users.Idx", "Ann\r\n57\r\n2\r\n~~~~\r\nBob\r\n8\r\n1\r\n~~~~\r\nCy\r\n9\r\n1\r\n~~~~\r\n");
  (void)Rewrite(Rewrite::kAfterChange, Later);
  const auto look = [&] {
    ListingsSeen seen;
    ScopedFakeFiles watching(files);
    EachListingId(files, [](const std::string&, const std::string&) {}, Later, &seen);
    seen.touched = {"57"};
    return seen;
  };
  const ListingsSeen seen = look();
  // The change writes Ann's second listing anew.
  WriteFile("U57-2.BBS.tmp", Listing("Bravo Two"));
  std::filesystem::rename("U57-2.BBS.tmp", "U57-2.BBS");
  files.listingsLookedAt = 0;
  files.listingsOpened = 0;
  const auto after = Rewrite(Rewrite::kAfterChange, Later, &seen);
  EXPECT_EQ(files.listingsLookedAt, 3);  // U57-1.BBS, U57-2.BBS and U9-1.BBS
  EXPECT_EQ(files.listingsOpened, 2);    // U57-2.BBS, and U9-1.BBS for the working record
  EXPECT_EQ(after, FromTheFiles());

  // That walk made a new cache: what was found with the old one is not used.
  files.listingsLookedAt = 0;
  EXPECT_EQ(Rewrite(Rewrite::kAfterChange, Later, &seen), after);
  EXPECT_EQ(files.listingsLookedAt, 4);
}

// --rebuild reads every listing, whatever the cache holds.
TEST_F(RenderedCacheTest, RebuildReadsEveryListing) {
  (void)Rewrite(Rewrite::kAfterChange, Later);
  files.listingsOpened = 0;
  (void)Rewrite(Rewrite::kFromTheFiles, Later);
  EXPECT_EQ(files.listingsOpened, 3);
}

}  // namespace
}  // namespace dialbook
