// Recovery after a killed change rewrites the outputs Dialbook.ini names
// too, and removes the half-written ones the killed door left.
#include <filesystem>

#include "store/changes/change_journal.h"
#include "store/changes/change_recovery.h"
#include "store/testing/operations_fixture.h"

namespace dialbook {
namespace {

using ExportsRecoveryTest = OperationsTest;

TEST_F(ExportsRecoveryTest, RecoveryRewritesEveryOutput) {
  AddUser("Ann Smith", "57", {"One"});
  std::filesystem::create_directory("web");
  WriteFile("Dialbook.ini", "[exports]\njson = web/list.json\nansi_short = Short.ans\n");
  WriteFile("web/list.json.new-a1B2c3", "half");
  // Named like a half-written output, but Dialbook.ini does not list web/other.json, so recovery
  // must leave it alone.
  WriteFile("web/other.json.new-a1B2c3", "not ours");
  WriteFile("web/list.json", "old");
  ChangeJournal journal(PosixFiles());
  // A journal begun and never finished stands for the killed door; finding it is what makes
  // recovery rewrite the outputs.
  ASSERT_EQ(journal.Begin("EDIT"), 0);
  RecoverAtStart(platform, config);
  EXPECT_FALSE(Exists(kJournalFileName));
  EXPECT_EQ(ListDir("web"), "list.json other.json.new-a1B2c3");
  const std::string start = "{\"version\":2,\"board\":\"\",\n\"listings\":[\n{\"id\":\"";
  EXPECT_EQ(ReadFile("web/list.json").substr(0, start.size()), start);
  // The name, 53 spaces and the 14 characters of the phone number fill 70 columns (3 + 53 + 14),
  // one fewer than the rules above and below.
  EXPECT_EQ(ReadFile("Short.ans"), "\x1b[0;1;32mTry Some of These Other BBSES\r\n\x1b[0;1;34m" +
                                       std::string(71, '\xC4') + "\r\n\x1b[0;1;32mOne" +
                                       std::string(53, ' ') + "(212) 555-1234\r\n\x1b[0;1;34m" +
                                       std::string(71, '\xC4') + "\x1b[0m\r\n");
}

}  // namespace
}  // namespace dialbook
