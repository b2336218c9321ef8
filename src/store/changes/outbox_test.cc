#include "store/changes/outbox.h"

#include <gtest/gtest.h>

#include "doorio/testing/fault_injection.h"
#include "doorio/testing/temp_dir.h"
#include "store/changes/journal_format.h"

namespace dialbook {
namespace {

TEST(Outbox, IsKeptOnlyWhereTheDirectoryIsShared) {
  TempDir dir;
  ChangeJournal journal;
  ASSERT_EQ(journal.Begin("ADD"), 0);
  ASSERT_EQ(RecordOutbox(journal, {"K7Q2M9XA"}, {}), 0);
  ASSERT_EQ(journal.End(), 0);
  EXPECT_EQ(ListDir(), "");
}

TEST(Outbox, TakesEachChangesLinesWhenItEnds) {
  TempDir dir;
  ASSERT_EQ(StartOutbox(), 0);
  EXPECT_EQ(ReadFile(kOutboxFileName), "");
  {
    ChangeJournal journal;
    ASSERT_EQ(journal.Begin("IMPORT"), 0);
    ASSERT_EQ(RecordOutbox(journal, {"AAAAAAAA", "BBBBBBBB"}, {"CCCCCCCC"}), 0);
    EXPECT_EQ(ReadFile(kOutboxFileName), "");  // not before the change ends
    const JournalContents contents = ParseJournal(ReadFile(kJournalFileName));
    ASSERT_EQ(contents.records.size(), 2u);
    EXPECT_EQ(contents.records[1].type, JournalRecordType::kOutbox);
    EXPECT_EQ(contents.records[1].payload, "1 CHANGE AAAAAAAA\n2 CHANGE BBBBBBBB\n3 DELETE CCCCCCCC\n");
    ASSERT_EQ(journal.End(), 0);
  }
  {
    ChangeJournal journal;
    ASSERT_EQ(journal.Begin("EDIT"), 0);
    ASSERT_EQ(RecordOutbox(journal, {"BBBBBBBB"}, {}), 0);
    ASSERT_EQ(journal.End(), 0);
  }
  EXPECT_EQ(ReadFile(kOutboxFileName),
            "1 CHANGE AAAAAAAA\r\n2 CHANGE BBBBBBBB\r\n3 DELETE CCCCCCCC\r\n4 CHANGE BBBBBBBB\r\n");
  std::vector<OutboxLine> lines;
  ASSERT_EQ(ReadOutbox(lines), 0);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], (OutboxLine{3, true, "CCCCCCCC"}));
  EXPECT_FALSE(Exists(kJournalFileName));
}

TEST(Outbox, AppendingAgainAddsNothingAndMendsATornLine) {
  TempDir dir;
  WriteFile(kOutboxFileName, "1 CHANGE AAAAAAAA\r\n2 CHANGE BB");
  const std::vector<OutboxLine> lines = {{1, false, "AAAAAAAA"}, {2, false, "BBBBBBBB"}};
  ASSERT_EQ(AppendOutbox(lines), 0);
  ASSERT_EQ(AppendOutbox(lines), 0);
  EXPECT_EQ(ReadFile(kOutboxFileName), "1 CHANGE AAAAAAAA\r\n2 CHANGE BBBBBBBB\r\n");
}

TEST(Outbox, AFailedAppendKeepsTheJournal) {
  TempDir dir;
  ASSERT_EQ(StartOutbox(), 0);
  ChangeJournal journal;
  ASSERT_EQ(journal.Begin("ADD"), 0);
  ASSERT_EQ(RecordOutbox(journal, {"AAAAAAAA"}, {}), 0);
  {
    ScopedFault fault;
    fault.Fail(FileCall::kSync, kOutboxFileName, EIO);
    EXPECT_EQ(journal.End(), EIO);
  }
  EXPECT_TRUE(Exists(kJournalFileName));
}

}  // namespace
}  // namespace dialbook
