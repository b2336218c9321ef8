// The same caller on two nodes: while one node waits at a prompt, the other
// deletes a listing and so moves the rest down. The first node's change
// must still reach the board it showed, and no other.
#include <functional>
#include <utility>

#include "store/delete_listing.h"
#include "store/edit_listing.h"
#include "store/operations_fixture.h"

namespace dialbook {
namespace {

// Runs `otherNode` once, just before the caller's last key is read.
struct RacingPlatform : FakePlatform {
  std::function<void()> otherNode;
  uint8_t FossilReceive(uint16_t port, KeyRead read) override {
    if (serialInput.size() == 1 && otherNode) std::exchange(otherNode, nullptr)();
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

TEST_F(SameCallerTest, DeleteOfABoardAlreadyGoneChangesNothing) {
  AddUser("Ann Smith", "57", {"One", "Two", "Three"});
  caller.serialInput = "1\r";
  caller.otherNode = [this] { OtherNodeDeletesTheFirst(); };
  DeleteListing(caller, context, config, working);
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
  EXPECT_EQ(ReadFile("U57-1.BBS"), two);
  EXPECT_EQ(ReadFile("U57-2.BBS"), ListingText("Three"));
}

TEST_F(SameCallerTest, EditOfABoardDeletedMeanwhileWritesNothing) {
  AddUser("Ann Smith", "57", {"One", "Two", "Three"});
  caller.serialInput = "1\r5Boston\rQ";
  caller.otherNode = [this] { OtherNodeDeletesTheFirst(); };
  EditListing(caller, context, config, working);
  EXPECT_EQ(ReadFile("U57-1.BBS"), ListingText("Two"));
  EXPECT_EQ(ReadFile("U57-2.BBS"), ListingText("Three"));
  EXPECT_FALSE(Exists("U57-3.BBS"));
}

}  // namespace
}  // namespace dialbook
