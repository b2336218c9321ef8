/*
 * Checks the text in which batch changes record their plans, then the steps that carry out a
 * removal. The plan tests compare encoded text or decode it again, then feed in damaged text that
 * must be refused whole rather than read in part. The removal test works on real listing files
 * under an open journal, running the same plan twice to show that a repeat leaves the result as it
 * was.
 */
#include "store/changes/batch_steps.h"

#include <gtest/gtest.h>

#include "doorio/file_ops.h"
#include "store/testing/operations_fixture.h"

namespace dialbook {
namespace {

TEST(RemovePlan, RoundTripsAndRefusesWhatTheDoorNeverWrites) {
  const RemovePlan plan{{{"57", {1, 3}, 4}, {"12", {1}, 1}}};
  // The text puts the count before the removed numbers, unlike the struct: record 57 has 4
  // listings and loses 1 and 3.
  EXPECT_EQ(EncodeRemovePlan(plan), "57 4 1,3\n12 1 1\n");
  const std::optional<RemovePlan> back = DecodeRemovePlan(EncodeRemovePlan(plan));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->owners.size(), 2u);
  EXPECT_EQ(back->owners[0].record, "57");
  EXPECT_EQ(back->owners[0].removed, (std::vector<int>{1, 3}));
  EXPECT_EQ(back->owners[0].count, 4);
  // Each text breaks a rule: a closing newline, numbers rising without repeats and between 1 and
  // the count (5 of 4 fails), a count above zero, a record that is not empty, and one line per
  // owner.
  for (const char* damaged : {"", "57 4 1,3", "57 4 3,1\n", "57 4 1,1\n", "57 4 5\n", "57 4 0\n",
                              "57 0 1\n", "57 4 \n", "57 4 1,\n", "57 4 1\n57 2 1\n", " 4 1\n",
                              "57 x 1\n", "57 4 -1\n"}) {
    SCOPED_TRACE(damaged);
    EXPECT_FALSE(DecodeRemovePlan(damaged));
  }
}

TEST(ImportPlan, RoundTripsAndRefusesWhatTheDoorNeverWrites) {
  const std::vector<AddPlan> plans = {{"U57-3.BBS.new-abc123", "U57-3.BBS"},
                                      {"U4-1.BBS.new-def456", "U4-1.BBS"}};
  const std::optional<std::vector<AddPlan>> back = DecodeImportPlan(EncodeImportPlan(plans));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ((*back)[1].staged, "U4-1.BBS.new-def456");
  EXPECT_EQ((*back)[1].listing, "U4-1.BBS");
  // Lines pair up as staged name, then listing, so an odd number of lines, an empty name or a
  // missing last newline is refused.
  for (const char* damaged : {"", "a\n", "a\nb", "a\nb\nc\n", "\nb\n"}) {
    SCOPED_TRACE(damaged);
    EXPECT_FALSE(DecodeImportPlan(damaged));
  }
}

TEST(ImportRanges, AreWhatTheDoorWritesAndNothingElse) {
  std::string plan;
  AppendImportRange(plan, {"57", 3, 4});
  AppendImportRange(plan, {"-2", 1, 1});
  EXPECT_EQ(plan, "57 3 4\n-2 1 1\n");
  EXPECT_TRUE(ValidImportRanges(plan));
  // An owner's new listings and one of its listings rewritten.
  EXPECT_TRUE(ValidImportRanges("57 3 4\n57 1 1\n"));
  EXPECT_EQ(ImportStagedName("57", 3), "U57-3.BBS.new-import");
  // A range needs its first number at least 1 and no higher than its last; 32768 is one more than
  // an int16_t holds.
  for (const char* damaged : {"", "57 3 4", "57 4 3\n", "57 0 1\n", "57 1 32768\n", "057 1 2\n",
                              "57 1\n", "57 1 2 3\n", "../U9 1 2\n",
                              " 1 2\n", "57 x 2\n"}) {
    SCOPED_TRACE(damaged);
    EXPECT_FALSE(ValidImportRanges(damaged));
  }
}

struct RemoveStepsTest : OperationsTest {};

TEST_F(RemoveStepsTest, LaterListingsMoveDownPastEveryOneRemovedAndASecondRunChangesNothing) {
  const struct {
    std::vector<int> removed;
    std::vector<std::string> left;
  } rows[] = {
      {{2, 4}, {"One", "Three", "Five"}},
      {{1}, {"Two", "Three", "Four", "Five"}},
      {{4, 5}, {"One", "Two", "Three"}},
      {{1, 2, 3, 4, 5}, {}},
      {{1, 3, 5}, {"Two", "Four"}},
  };
  // Removing 2 and 4 of five moves Three to number 2 and Five to number 3, leaving 4 and 5 free.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.left.size());
    index.clear();
    for (int n = 1; n <= 6; ++n) (void)EraseFile(PosixFiles(), "U57-" + std::to_string(n) + ".BBS");
    AddUser("Ann Smith", "57", {"One", "Two", "Three", "Four", "Five"});
    WriteFile("Temp.Idx", "new index\r\n");
    const RemovePlan plan{{{"57", row.removed, 5}}};
    ChangeJournal journal(PosixFiles());
    ASSERT_EQ(journal.Begin("REMOVE"), 0);
    for (int run = 0; run < 2; ++run) {
      // The second run names owner 57 as already moved, so its listings must not shift again.
      EXPECT_EQ(RunRemoveSteps(journal, plan, run == 0 ? std::set<std::string>{}
                                                      : std::set<std::string>{"57"})
                    .error,
                0);
      for (std::size_t n = 0; n < row.left.size(); ++n) {
        EXPECT_EQ(ReadFile("U57-" + std::to_string(n + 1) + ".BBS"), ListingText(row.left[n]));
      }
      // Numbers past the last survivor must have no file; when all five are removed, this loop
      // checks every one.
      for (std::size_t n = row.left.size() + 1; n <= 5; ++n) {
        EXPECT_FALSE(Exists("U57-" + std::to_string(n) + ".BBS")) << n;
      }
      EXPECT_EQ(ReadFile("Users.Idx"), "new index\r\n");
    }
    EXPECT_EQ(journal.End(), 0);
  }
}

}  // namespace
}  // namespace dialbook
