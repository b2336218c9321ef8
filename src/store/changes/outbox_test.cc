#include "store/changes/outbox.h"

#include <gtest/gtest.h>

#include "doorio/door_context.h"
#include "doorio/testing/fake_platform.h"
#include "doorio/testing/fault_injection.h"
#include "doorio/testing/temp_dir.h"
#include "store/changes/add_steps.h"
#include "store/changes/change_lock.h"
#include "store/changes/change_recovery.h"
#include "store/changes/journal_format.h"

namespace dialbook {
namespace {

TEST(Outbox, IsKeptOnlyWhereTheDirectoryIsShared) {
  TempDir dir;
  ChangeJournal journal(PosixFiles());
  ASSERT_EQ(journal.Begin("ADD"), 0);
  ASSERT_EQ(RecordOutbox(journal, {"K7Q2M9XA"}, {}), 0);
  ASSERT_EQ(journal.End(), 0);
  EXPECT_EQ(ListDir(), "");
}

// Only the door's own spelling is the outbox, for its reader as for its
// writer: a file of that name in another case is none.
TEST(Outbox, IsTheDoorsOwnSpellingAlone) {
  TempDir dir;
  WriteFile("OUTBOX.DBK", "1 DELETE K7Q2M9XA\r\n");
  std::vector<OutboxLine> lines;
  ASSERT_EQ(ReadOutbox(PosixFiles(), lines), 0);
  EXPECT_TRUE(lines.empty());
  EXPECT_FALSE(OutboxKept(PosixFiles()));
  WriteFile(kOutboxFileName, "1 DELETE K7Q2M9XA\r\n");
  ASSERT_EQ(ReadOutbox(PosixFiles(), lines), 0);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].id, "K7Q2M9XA");
  EXPECT_TRUE(lines[0].deleted);
}

TEST(Outbox, TakesEachChangesLinesWhenItEnds) {
  TempDir dir;
  ASSERT_EQ(StartOutbox(PosixFiles()), 0);
  EXPECT_EQ(ReadFile(kOutboxFileName), "");
  {
    ChangeJournal journal(PosixFiles());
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
    ChangeJournal journal(PosixFiles());
    ASSERT_EQ(journal.Begin("EDIT"), 0);
    ASSERT_EQ(RecordOutbox(journal, {"BBBBBBBB"}, {}), 0);
    ASSERT_EQ(journal.End(), 0);
  }
  EXPECT_EQ(ReadFile(kOutboxFileName),
            "1 CHANGE AAAAAAAA\r\n2 CHANGE BBBBBBBB\r\n3 DELETE CCCCCCCC\r\n4 CHANGE BBBBBBBB\r\n");
  std::vector<OutboxLine> lines;
  ASSERT_EQ(ReadOutbox(PosixFiles(), lines), 0);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], (OutboxLine{3, true, "CCCCCCCC"}));
  EXPECT_FALSE(Exists(kJournalFileName));
}

TEST(Outbox, AppendingAgainAddsNothingAndMendsATornLine) {
  TempDir dir;
  WriteFile(kOutboxFileName, "1 CHANGE AAAAAAAA\r\n2 CHANGE BB");
  const std::vector<OutboxLine> lines = {{1, false, "AAAAAAAA"}, {2, false, "BBBBBBBB"}};
  ASSERT_EQ(AppendOutbox(PosixFiles(), lines), 0);
  ASSERT_EQ(AppendOutbox(PosixFiles(), lines), 0);
  EXPECT_EQ(ReadFile(kOutboxFileName), "1 CHANGE AAAAAAAA\r\n2 CHANGE BBBBBBBB\r\n");
}

TEST(Outbox, AFailedAppendKeepsTheJournal) {
  TempDir dir;
  ASSERT_EQ(StartOutbox(PosixFiles()), 0);
  ScopedFault fault;  // no call fails until it is told one
  ChangeJournal journal(fault);
  ASSERT_EQ(journal.Begin("ADD"), 0);
  ASSERT_EQ(RecordOutbox(journal, {"AAAAAAAA"}, {}), 0);
  fault.Fail(FileCall::kSync, kOutboxFileName, EIO);
  EXPECT_EQ(journal.End(), EIO);
  EXPECT_TRUE(Exists(kJournalFileName));
}

// A change killed after its plan is in the outbox once the next door
// finishes it; one killed before is in neither. An Edit has no plan: its
// line is appended whether its one rename happened or not (a listing that
// stayed as it was is only posted again).
TEST(Outbox, TheRecoveryOfAChangeAppendsItsLinesExactlyWhenItFinishesIt) {
  struct Row {
    const char* name;
    const char* operation;
    bool planned;
    std::string outbox;
  };
  const Row rows[] = {
      {"an Add killed after its plan", "ADD", true, "1 CHANGE AAAAAAAA\r\n"},
      {"an Add killed before its plan", "ADD", false, ""},
      {"an Edit killed at its rename", "EDIT", false, "1 CHANGE AAAAAAAA\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    WriteFile("Users.Idx", "Ann\r\n57\r\n1\r\n~~~~\r\n");
    WriteFile("Header.ans", "[header]\r\n");
    WriteFile("U57-1.BBS", "Alpha\r\n");
    WriteFile("U57-2.BBS.new-abc123", "Beta\r\n");
    // Add's new index is whole before its plan.
    if (std::string_view(row.operation) == "ADD") WriteFile("Temp.Idx", "Ann\r\n57\r\n2\r\n~~~~\r\n");
    ASSERT_EQ(StartOutbox(PosixFiles()), 0);
    WriteFile(kJournalFileName,
              EncodeJournalRecord(JournalRecordType::kBegin, row.operation) +
                  EncodeJournalRecord(JournalRecordType::kOutbox, "1 CHANGE AAAAAAAA\n") +
                  (row.planned ? EncodeJournalRecord(JournalRecordType::kAddPlan,
                                                     EncodeAddPlan({"U57-2.BBS.new-abc123", "U57-2.BBS"}))
                               : ""));
    FakePlatform platform;
    DoorConfig config;
    config.fullBulletinPath = "Full.txt";
    config.shortBulletinPath = "Short.txt";
    ChangeLock lock(PosixFiles());
    ASSERT_EQ(lock.Try(), 0);
    const Recovery recovery = RecoverChange(platform, config);
    EXPECT_TRUE(recovery.ok) << recovery.reason;
    EXPECT_EQ(ReadFile(kOutboxFileName), row.outbox);
    EXPECT_FALSE(Exists(kJournalFileName));
  }
}

}  // namespace
}  // namespace dialbook
