// The same caller on two nodes: while one node waits at a prompt, the other
// deletes a listing and so moves the rest down. The first node's change
// must still reach the board it showed, and no other.
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "store/add_listing.h"
#include "store/delete_listing.h"
#include "store/edit_listing.h"
#include "store/testing/operations_fixture.h"

namespace dialbook {
namespace {

// Runs `otherNode` once, just before the caller's key `keysLeft` from the
// end is read.
struct RacingPlatform : FakePlatform {
  std::function<void()> otherNode;
  std::size_t keysLeft = 1;
  uint8_t FossilReceive(uint16_t port, KeyRead read) override {
    if (serialInput.size() == keysLeft && otherNode) std::exchange(otherNode, nullptr)();
    return FakePlatform::FossilReceive(port, read);
  }
};

struct SameCallerTest : OperationsTest {
  RacingPlatform caller;
  // What the other node's Delete of listing 1 of three leaves.
  void OtherNodeDeletesTheFirst() {
    WriteFile("U57-1.BBS", ListingText("Two"));
    WriteFile("U57-2.BBS", ListingText("Three"));
    std::remove("U57-3.BBS");
    WriteFile("Users.Idx", "Ann Smith\r\n57\r\n2\r\n~~~~\r\n");
  }
};

TEST_F(SameCallerTest, DeleteTakesTheBoardItShowed) {
  AddUser("Ann Smith", "57", {"One", "Two", "Three"});
  caller.serialInput = "2\r";
  caller.otherNode = [this] { OtherNodeDeletesTheFirst(); };
  DeleteListing(caller, context, config, working);
  EXPECT_EQ(ReadFile("Users.Idx"), "Ann Smith\r\n57\r\n1\r\n~~~~\r\n");
  EXPECT_EQ(ReadFile("U57-1.BBS"), ListingText("Three"));
  EXPECT_FALSE(Exists("U57-2.BBS"));
}

const std::string kDeleteOvertaken =
    "\r\n      \x1b[1;31;40mThat listing was changed on another node; nothing was deleted."
    "\x1b[1;33;40m\r\n";

TEST_F(SameCallerTest, DeleteOfABoardAlreadyGoneSaysSoAndChangesNothing) {
  AddUser("Ann Smith", "57", {"One", "Two", "Three"});
  caller.serialInput = "1\rx";
  caller.keysLeft = 2;
  caller.otherNode = [this] { OtherNodeDeletesTheFirst(); };
  DeleteListing(caller, context, config, working);
  EXPECT_EQ(caller.serial,
            "\x1b[1;33;40m\r\n 1. One\r\n 2. Two\r\n 3. Three\r\n \r\n"
            "Enter Number of BBS to Delete (0 quits):  1" + kDeleteOvertaken);
  EXPECT_EQ(caller.serialInput, "");
  EXPECT_EQ(ReadFile("Users.Idx"), "Ann Smith\r\n57\r\n2\r\n~~~~\r\n");
  EXPECT_EQ(ReadFile("U57-1.BBS"), ListingText("Two"));
  EXPECT_EQ(ReadFile("U57-2.BBS"), ListingText("Three"));
  EXPECT_FALSE(Exists("Temp.Idx"));
}

TEST_F(SameCallerTest, EditSavesWhereTheBoardNowStands) {
  AddUser("Ann Smith", "57", {"One", "Two", "Three"});
  caller.serialInput = "2\r5Boston\rQ";
  caller.otherNode = [this] { OtherNodeDeletesTheFirst(); };
  EditListing(caller, context, config, working);
  std::string two = ListingText("Two");
  two.replace(two.find("New York"), 8, "Boston");
  EXPECT_EQ(ReadFile("U57-1.BBS"), EditedToday(two));
  EXPECT_EQ(ReadFile("U57-2.BBS"), ListingText("Three"));
}

TEST_F(SameCallerTest, EditOvertakenByTheOtherNodeSaysSoAndWritesNothing) {
  const std::string told =
      "\x1b[13;1HEdit BBS Listing (1-8,Q):   \x1b[13;27H"
      "\x1b[14;1H      \x1b[1;31;40mThat listing was changed on another node; nothing was saved."
      "\x1b[1;33;40m\r\n";
  struct Row {
    const char* name;
    std::function<void(SameCallerTest&)> otherNode;
    std::vector<std::string> after;  // the caller's listings afterwards, by name
  };
  const Row rows[] = {
      {"deleted there", [](SameCallerTest& t) { t.OtherNodeDeletesTheFirst(); }, {"Two", "Three"}},
      {"edited there",
       [](SameCallerTest&) {
         std::string one = ListingText("One");
         one.replace(one.find("New York"), 8, "Paris");
         WriteFile("U57-1.BBS", one);
       },
       {"", "Two", "Three"}},
      {"all deleted there",
       [](SameCallerTest&) {
         for (const char* name : {"U57-1.BBS", "U57-2.BBS", "U57-3.BBS"}) std::remove(name);
         WriteFile("Users.Idx", "~~~~\r\n");
       },
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir fresh;
    index.clear();
    AddUser("Ann Smith", "57", {"One", "Two", "Three"});
    const std::string indexBefore = ReadFile("Users.Idx");
    RacingPlatform node;
    node.serialInput = "1\r5Boston\rQx";
    node.keysLeft = 2;  // while the caller is still in the form
    node.otherNode = [&] { row.otherNode(*this); };
    const std::string files = [&] {
      EditListing(node, context, config, working);
      return ListDir();
    }();
    ASSERT_GE(node.serial.size(), told.size());
    EXPECT_EQ(node.serial.substr(node.serial.size() - told.size()), told);
    EXPECT_EQ(node.serialInput, "");
    for (std::size_t n = 0; n < row.after.size(); ++n) {
      if (row.after[n].empty()) continue;  // the other node's own edit, checked below
      EXPECT_EQ(ReadFile("U57-" + std::to_string(n + 1) + ".BBS"), ListingText(row.after[n]));
    }
    EXPECT_EQ(ReadFile("U57-1.BBS").find("Boston"), std::string::npos);
    EXPECT_EQ(files.find("Full.txt"), std::string::npos);  // no change, no bulletins
    EXPECT_FALSE(Exists("U57-" + std::to_string(row.after.size() + 1) + ".BBS"));
  }
}

TEST_F(SameCallerTest, DeleteTakesExactlyTheBoardItShowedOrNothing) {
  // Two of the caller's boards share a name; only the whole listing tells
  // them apart.
  auto owl = [](const std::string& phone) {
    std::string text = ListingText("Night Owl");
    return text.replace(text.find("555-1234"), 8, phone);
  };
  struct Row {
    const char* name;
    std::vector<std::string> before;  // file contents
    int otherDeletes;                 // the other node's Delete, just before the answer
    const char* answer;
    std::vector<std::string> after;
    bool told;  // that nothing was deleted
  };
  const Row rows[] = {
      {"the one shown is gone, its twin moved into its number",
       {owl("555-0001"), owl("555-0002")}, 1, "1\rx", {owl("555-0002")}, true},
      {"the one shown is gone, its twin has a lower number",
       {owl("555-0001"), owl("555-0002"), ListingText("Three")}, 2, "2\rx",
       {owl("555-0001"), ListingText("Three")}, true},
      {"the one shown moved down", {owl("555-0001"), ListingText("Two"), owl("555-0002")}, 1, "3\r",
       {ListingText("Two")}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir fresh;
    WriteFile("Header.Ans", "[header]\r\n");
    const int count = static_cast<int>(row.before.size());
    for (int n = 1; n <= count; ++n) WriteFile("U57-" + std::to_string(n) + ".BBS", row.before[n - 1]);
    WriteFile("Users.Idx", "Ann Smith\r\n57\r\n" + std::to_string(count) + "\r\n~~~~\r\n");
    RacingPlatform node;
    node.serialInput = row.answer;
    node.keysLeft = row.told ? 2 : 1;  // before the Enter of the answer
    node.otherNode = [&] {
      // What the other node's Delete of listing `otherDeletes` leaves.
      std::vector<std::string> left = row.before;
      left.erase(left.begin() + (row.otherDeletes - 1));
      for (int n = 1; n <= count; ++n) std::remove(("U57-" + std::to_string(n) + ".BBS").c_str());
      for (std::size_t n = 0; n < left.size(); ++n) {
        WriteFile("U57-" + std::to_string(n + 1) + ".BBS", left[n]);
      }
      WriteFile("Users.Idx", "Ann Smith\r\n57\r\n" + std::to_string(left.size()) + "\r\n~~~~\r\n");
    };
    DeleteListing(node, context, config, working);
    EXPECT_EQ(node.serial.size() >= kDeleteOvertaken.size() &&
                  node.serial.substr(node.serial.size() - kDeleteOvertaken.size()) ==
                      kDeleteOvertaken,
              row.told);
    EXPECT_EQ(node.serialInput, "");
    for (std::size_t n = 0; n < row.after.size(); ++n) {
      EXPECT_EQ(ReadFile("U57-" + std::to_string(n + 1) + ".BBS"), row.after[n]) << n + 1;
    }
    EXPECT_FALSE(Exists("U57-" + std::to_string(row.after.size() + 1) + ".BBS"));
    EXPECT_EQ(ReadFile("Users.Idx"),
              "Ann Smith\r\n57\r\n" + std::to_string(row.after.size()) + "\r\n~~~~\r\n");
  }
}

// The index as it stands when the change takes the lock counts, not as it
// was when the caller began: a sysop's hand edit, or the board's rename of a
// user, meanwhile refuses the change with nothing written.
TEST_F(SameCallerTest, ChangeRefusedWhenTheIndexChangedMeanwhile) {
  const std::string taken =
      "      \x1b[1;31;40mYour record number is taken; ask the sysop. Press Any Key To "
      "Continue\x1b[1;33;40m\r\n";
  const std::string unreadable =
      "      \x1b[1;31;40mThe list needs the sysop; nothing was changed. Press Any Key To "
      "Continue\x1b[1;33;40m\r\n";
  const std::string addKeys = "New\r\r\r\r\r\r\r\rnnnnn\r\rYx";
  enum Operation { kAdd, kEdit, kDelete };
  struct Row {
    const char* name;
    Operation operation;
    std::string keys;
    std::string meanwhile;  // Users.Idx when the change takes the lock
    std::string told;       // the end of what the caller got
    std::string report;     // to the local screen and standard error
  };
  const Row rows[] = {
      {"Add: the caller's old name counts the file the new listing would take", kAdd, addKeys,
       "Ann\r\n57\r\n2\r\nAnn Smith\r\n57\r\n1\r\n~~~~\r\n", taken, ""},
      {"Add: a count that is not a number", kAdd, addKeys,
       "Ann Smith\r\n57\r\none\r\n~~~~\r\n", unreadable,
       "Users.Idx line 3: \"one\" is not a listing count; nothing is changed until the sysop "
       "mends it\n"},
      {"Edit: an entry cut short", kEdit, "1\rqx", "Ann Smith\r\n57\r\n1\r\nBob\r\n",
       "\x1b[14;1H" + unreadable,
       "Users.Idx line 4: the entry for \"Bob\" is cut short; nothing is changed until the sysop "
       "mends it\n"},
      {"Delete: another entry counts the listing", kDelete, "1\rx",
       "Ann Smith\r\n57\r\n1\r\nAnn\r\n057\r\n1\r\n~~~~\r\n", "\r\n" + taken, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir fresh;
    WriteFile("Header.Ans", "[header]\r\n");
    WriteFile("Enter.ans", "[enter]\r\n");
    WriteFile("Enter1.ans", "[edit]\r\n");
    index.clear();
    AddUser("Ann Smith", "57", {"One"});
    RacingPlatform node;
    node.serialInput = row.keys;
    node.keysLeft = 2;  // the caller's last answer, then the key after the refusal
    node.otherNode = [&] { WriteFile("Users.Idx", row.meanwhile); };
    switch (row.operation) {
      case kAdd: AddListing(node, context, config, working); break;
      case kEdit: EditListing(node, context, config, working); break;
      case kDelete: DeleteListing(node, context, config, working); break;
    }
    ASSERT_GE(node.serial.size(), row.told.size());
    EXPECT_EQ(node.serial.substr(node.serial.size() - row.told.size()), row.told);
    EXPECT_EQ(node.serialInput, "");
    EXPECT_EQ(ReadFile("Users.Idx"), row.meanwhile);
    EXPECT_EQ(ReadFile("U57-1.BBS"), ListingText("One"));
    EXPECT_EQ(ListDir(), "Dialbook.lck Enter.ans Enter1.ans Header.Ans U57-1.BBS Users.Idx");
    EXPECT_EQ(node.errorReports, row.report);
  }
}

}  // namespace
}  // namespace dialbook
