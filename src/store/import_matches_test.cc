/*
 * Checks how a listing from an import file is matched with the listings already here. Names and
 * telnet addresses are compared through keys that level out their spelling, and each id counts
 * once per pass over the file. The last test joins these: it sets up a user's listings on disk,
 * then asks one ImportMatches for the fate of several records.
 */
#include "store/import_matches.h"

#include <gtest/gtest.h>

#include "store/testing/operations_fixture.h"

namespace dialbook {
namespace {

TEST(ImportMatchKeys, CaseAndBlanksAsideAndTelnetsDefaultPort) {
  EXPECT_EQ(BoardKey(" The  Den\t"), "theden");
  // The expected literal is split because \x takes in every hex digit that follows, and the b's of
  // "bbs" are hex digits.
  EXPECT_EQ(BoardKey("CAF\x82 BBS"), "caf\x82" "bbs");
  EXPECT_EQ(TelnetKey("BBS.Example.org"), "bbs.example.org:23");
  EXPECT_EQ(TelnetKey("bbs.example.org:23"), "bbs.example.org:23");
  EXPECT_EQ(TelnetKey("bbs.example.org:2323"), "bbs.example.org:2323");
  EXPECT_EQ(TelnetKey("[2001:db8::1]"), "[2001:db8::1]:23");
  EXPECT_EQ(TelnetKey("[2001:db8::1]:24"), "[2001:db8::1]:24");
  EXPECT_EQ(TelnetKey(""), "");
}

TEST(GivenIds, EachIdOnceThroughEveryGrowth) {
  GivenIds given;
  const std::string digits = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
  std::vector<std::string> ids;
  for (int i = 0; i < 5000; ++i) {
    std::string id;
    // Writes i * 7919 in base 32, lowest digit first: i = 1 gives 15, 23, 7, so "FQ700000". The
    // largest product, 4999 * 7919, fits in eight digits, so no two ids are equal.
    for (int n = i * 7919, d = 0; d < 8; ++d, n /= 32) id += digits[n % 32];
    ids.push_back(id);
  }
  for (const std::string& id : ids) EXPECT_TRUE(given.Insert(id)) << id;
  // Runs after all the inserts, so an id lost while the set grew would show up here.
  for (const std::string& id : ids) EXPECT_FALSE(given.Insert(id)) << id;
  EXPECT_TRUE(given.Contains("00000000"));  // the first, 0 spelt out
  EXPECT_FALSE(given.Contains("ZZZZZZZZ"));
}

struct ImportMatchesTest : OperationsTest {};

// Each listing's fate by its id and day, and a new one that duplicates a
// listing here by its name and its telnet address or telephone.
TEST_F(ImportMatchesTest, ByIdAndDayAndDuplicatesByNameAndAddress) {
  AddUser("Ann Smith", "57", {"The Den", "Night Owl"});
  WriteFile("U57-2.BBS", FourteenLines("Night Owl") + "\x1AId: " + TestId("Night Owl") +
                             "\r\nTelnet: owl.example.org\r\nUpdated: 2027-01-02\r\n");
  ImportMatches matches(Checked(platform));
  ListingRecord listing;
  PresentListing present;
  listing.id = TestId("Night Owl");
  listing.updated = "2027-01-02";
  EXPECT_EQ(matches.Classify(listing, present), ImportMatches::Kind::kLeft);
  EXPECT_EQ(present.record + "-" + std::to_string(present.number), "57-2");
  listing.updated = "2027-01-03";
  // The same id a second time in the file is a new listing.
  EXPECT_EQ(matches.Classify(listing, present), ImportMatches::Kind::kNew);
  // Forgets the ids met so far, so the same id counts as its first again.
  matches.Restart();
  EXPECT_EQ(matches.Classify(listing, present), ImportMatches::Kind::kUpdate);
  listing.id = "ZZZZZZZZ";
  EXPECT_EQ(matches.Classify(listing, present), ImportMatches::Kind::kNew);

  ListingRecord fresh;
  fresh.boardName = "night OWL";
  // Differs from the file in case and in the spelt-out port 23, and must still match.
  fresh.telnet = "Owl.Example.org:23";
  EXPECT_EQ(matches.Duplicates(fresh), "57-2 (id " + TestId("Night Owl") +
                                           "), with the same name and telnet address");
  fresh.telnet = "owl.example.org:2323";
  EXPECT_EQ(matches.Duplicates(fresh), std::nullopt);
  fresh.boardName = "The Den";
  fresh.telnet = "";
  fresh.areaCode = "212";
  fresh.phoneNumber = "555-1234";
  EXPECT_EQ(matches.Duplicates(fresh), "57-1 (id " + TestId("The Den") +
                                           "), with the same name and telephone");
  fresh.phoneNumber = "555-9999";
  EXPECT_EQ(matches.Duplicates(fresh), std::nullopt);
}

}  // namespace
}  // namespace dialbook
