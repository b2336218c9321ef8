#include "doorio/sorted_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>

#include "doorio/testing/fault_injection.h"
#include "doorio/testing/temp_dir.h"

namespace dialbook {
namespace {

// A key and the order it was added in, which the sort must keep for
// equal keys.
struct Keyed {
  uint32_t key = 0;
  uint32_t added = 0;
  bool operator<(const Keyed& other) const { return key < other.key; }
  bool operator==(const Keyed&) const = default;
};

std::vector<Keyed> Sorted(std::vector<Keyed> records) {
  std::stable_sort(records.begin(), records.end());
  return records;
}

TEST(SortedRuns, GivesEveryRecordInOrderAndEqualOnesAsAddedWhateverTheRuns) {
  const struct {
    const char* name;
    std::size_t records;
    std::size_t runRecords;
  } rows[] = {
      {"none", 0, 4},          {"fewer than a run", 3, 4}, {"one run exactly", 4, 4},
      {"a run and one", 5, 4}, {"many runs", 1001, 16},   {"runs of two", 37, 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    std::mt19937 random(static_cast<uint32_t>(row.records));
    std::vector<Keyed> added;
    SortedRuns<Keyed> runs(PosixFiles(), ".", row.runRecords);
    for (uint32_t n = 0; n < row.records; ++n) {
      added.push_back({static_cast<uint32_t>(random() % 50), n});  // many equal keys
      ASSERT_EQ(runs.Add(added.back()), 0);
    }
    std::vector<Keyed> given;
    ASSERT_EQ(runs.Each([&given](const Keyed& record) { given.push_back(record); }), 0);
    EXPECT_EQ(given, Sorted(added));
    // The runs are in an unnamed file: nothing in the directory, even now.
    EXPECT_EQ(ListDir(), "");
  }
}

TEST(SortedRuns, AFailedWriteOfARunIsItsError) {
  TempDir dir;
  ScopedFault fault;
  fault.Fail(FileCall::kWrite, ".", ENOSPC);
  SortedRuns<Keyed> runs(ScopedFakeFiles::Current(), ".", 2);
  EXPECT_EQ(runs.Add({1, 0}), 0);
  EXPECT_EQ(runs.Add({2, 1}), ENOSPC);
}

// A user who may only read the installation: the runs go to TMPDIR, and
// leave nothing there either.
TEST(SortedRuns, AnInstallationThatCannotBeWrittenSortsInTmpdir) {
  TempDir dir;
  std::filesystem::create_directory("tmp");
  const std::string tmp = dir.path() + "/tmp";
  const char* kept = std::getenv("TMPDIR");
  const std::string before = kept != nullptr ? kept : "";
  setenv("TMPDIR", tmp.c_str(), 1);
  {
    ScopedFault fault;
    fault.Fail(FileCall::kOpen, ".", EROFS);
    SortedRuns<Keyed> runs(fault, ".", 2);
    for (uint32_t n = 0; n < 9; ++n) ASSERT_EQ(runs.Add({9 - n, n}), 0);
    std::vector<uint32_t> keys;
    ASSERT_EQ(runs.Each([&keys](const Keyed& record) { keys.push_back(record.key); }), 0);
    EXPECT_EQ(keys, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(ListDir("tmp"), "");
  }
  if (kept != nullptr) setenv("TMPDIR", before.c_str(), 1);
  else unsetenv("TMPDIR");
}

}  // namespace
}  // namespace dialbook
