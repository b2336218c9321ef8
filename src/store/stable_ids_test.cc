// Stable ids through the listing operations: given at Add, kept by Edit and
// by Delete's renames, given to listings written before ids at the store's
// first change and never in a visit that changes nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "listings/listing_files.h"
#include "store/add_listing.h"
#include "store/delete_listing.h"
#include "store/edit_listing.h"
#include "store/sysop_changes.h"
#include "store/testing/operations_fixture.h"
#include "store/view_listings.h"

namespace dialbook {
namespace {

using StableIdsTest = OperationsTest;

// The pieces join into one run of keys with no separator beyond the \r shown. The last Y answers
// the closing question, so the first test can cut just that key to leave the Add there.
constexpr const char* kAddKeys =
    "Four\rSysop of Four\r2125551234" "24 hours\rNew York\rV.34\rYNYNY" "About Four\rMore\rY";

// An ASSERT needs a void function, so an unreadable file is reported by name here and the test
// runs on.
std::string Id(const std::string& file) {
  ListingRecord record;
  EXPECT_TRUE(TryReadListing(PosixFiles(), file, record)) << file;
  return record.id;
}

TEST_F(StableIdsTest, AVisitThatChangesNothingGivesNoIds) {
  AddOldUser("Ann Smith", "57", {"One", "Two"});
  // The directory list is compared along with the bytes, so a journal or temp file left behind
  // would show too.
  const std::string before = ReadFile("U57-1.BBS") + ReadFile("U57-2.BBS") + ListDir();
  struct Row {
    const char* name;
    std::string keys;
    std::function<void()> visit;
  };
  // The rows run in turn on one directory, so each must leave it as it was for the next.
  const Row rows[] = {
      {"View", "1\r\r", [&] { ViewListings(platform, context, config, working); }},
      {"Add left at the question", std::string(kAddKeys, std::strlen(kAddKeys) - 1) + "Q",
       [&] { AddListing(platform, context, config, working); }},
      {"Delete of nothing", "0\r", [&] { DeleteListing(platform, context, config, working); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    platform.serialInput = row.keys;
    row.visit();
    // Keys left over would mean the visit ended before the point its row is meant to reach.
    EXPECT_EQ(platform.serialInput, "");
    EXPECT_EQ(ReadFile("U57-1.BBS") + ReadFile("U57-2.BBS") + ListDir(), before);
  }
  // User 57 holds two listings, so 57-9 is not found, and the removal returns its problem before
  // the step that gives ids.
  EXPECT_EQ(RemoveListings(platform, config, {"57-9"}).problems,
            std::vector<std::string>{"57-9: no such listing"});
  EXPECT_EQ(ReadFile("U57-1.BBS") + ReadFile("U57-2.BBS") + ListDir(), before);
}

TEST_F(StableIdsTest, TheFirstChangeGivesEveryOldListingItsIdAndTheNewOneItsOwn) {
  AddOldUser("Bob", "12", {"Bob's"});
  AddOldUser("Ann Smith", "57", {"One", "Two"});
  platform.serialInput = kAddKeys;
  AddListing(platform, context, config, working);
  // In index order, then the new listing's.
  EXPECT_EQ(ReadFile("U12-1.BBS"), FourteenLines("Bob's") + "\x1AId: " + NthTestId(1) + "\r\n");
  EXPECT_EQ(ReadFile("U57-1.BBS"), FourteenLines("One") + "\x1AId: " + NthTestId(2) + "\r\n");
  EXPECT_EQ(ReadFile("U57-2.BBS"), FourteenLines("Two") + "\x1AId: " + NthTestId(3) + "\r\n");
  // Only the new listing carries dates; being given an id adds nothing but the Id line to an old
  // one.
  EXPECT_EQ(ReadFile("U57-3.BBS"), FourteenLines("Four") + "\x1AId: " + NthTestId(4) +
                                       "\r\nCreated: " + kTestDay + "\r\nUpdated: " + kTestDay +
                                       "\r\n");
  EXPECT_FALSE(Exists("Dialbook.jnl"));
}

TEST_F(StableIdsTest, ANewIdIsNeverOneAListingHolds) {
  AddUser("Ann Smith", "57", {"One"});
  // The listing is made to hold the very id that is drawn first, so Add has to draw again.
  WriteFile("U57-1.BBS", FourteenLines("One") + "\x1AId: " + NthTestId(1) + "\r\n");
  platform.serialInput = kAddKeys;
  AddListing(platform, context, config, working);
  EXPECT_EQ(Id("U57-2.BBS"), NthTestId(2));  // the first drawn was taken
}

TEST_F(StableIdsTest, EditAndDeleteKeepEveryId) {
  AddUser("Ann Smith", "57", {"One", "Two", "Three"});
  platform.serialInput = "2\r1Changed\rQ";
  EditListing(platform, context, config, working);
  EXPECT_EQ(Id("U57-2.BBS"), TestId("Two"));
  platform.serialInput = "1\r";
  DeleteListing(platform, context, config, working);
  // With 57-1 deleted, Two moves down to 1 and Three to 2, each file taking its id along.
  EXPECT_EQ(Id("U57-1.BBS") + " " + Id("U57-2.BBS"), TestId("Two") + " " + TestId("Three"));
  // 57-1 now names what began as 57-2, so this removal leaves Three alone, as 57-1.
  EXPECT_EQ(RemoveListings(platform, config, {"57-1"}).problems, std::vector<std::string>{});
  EXPECT_EQ(Id("U57-1.BBS"), TestId("Three"));
}

}  // namespace
}  // namespace dialbook
