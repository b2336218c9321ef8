#include "listings/stable_id.h"

#include <gtest/gtest.h>

#include "listings/listing_dates.h"

namespace dialbook {
namespace {

TEST(NewStableId, EightCharactersOfBase32NeverOneTaken) {
  StableIdSet taken;
  for (int i = 0; i < 200; ++i) {
    const std::string id = NewStableId(taken);
    EXPECT_TRUE(IsStableId(id)) << id;
    EXPECT_FALSE(taken.Contains(id)) << id;
    taken.Insert(id);
  }
  EXPECT_EQ(taken.size(), 200u);
}

// Ids as the door writes them and any other text of an "Id:" line, added
// in any order, twice or once, are each in the set, and nothing else is.
TEST(StableIdSet, HoldsWhatWasAddedOrInsertedAndNothingElse) {
  StableIdSet ids;
  for (const char* id : {"K7Q2M9XA", "00000000", "hand made", "ZZZZZZZZ", "K7Q2M9XA"}) ids.Add(id);
  ids.Insert("10000000");
  ids.Insert("another");
  ids.Add("00000001");
  for (const char* id : {"K7Q2M9XA", "00000000", "hand made", "ZZZZZZZZ", "10000000", "another",
                         "00000001"}) {
    EXPECT_TRUE(ids.Contains(id)) << id;
  }
  for (const char* id : {"K7Q2M9XB", "20000000", "hand", "", "k7q2m9xa", "K7Q2M9XA "}) {
    EXPECT_FALSE(ids.Contains(id)) << id;
  }
  EXPECT_EQ(ids.size(), 7u);
}

TEST(NewStableId, DrawsAgainWhenTheIdIsTaken) {
  uint64_t next = 0;
  ScopedIdSource source([&] { return next++; });
  EXPECT_EQ(NewStableId({"00000000", "10000000"}), "20000000");
  // Five bits a character, the lowest first, into the 32 digits.
  next = 31 | (30ull << 35);
  EXPECT_EQ(NewStableId({}), "Z000000Y");
}

TEST(TypedStableId, AsASysopTypesIt) {
  EXPECT_EQ(TypedStableId("K7Q2M9XA"), "K7Q2M9XA");
  EXPECT_EQ(TypedStableId("k7q2m9xa"), "K7Q2M9XA");
  EXPECT_EQ(TypedStableId("OIL2M9XA"), "0112M9XA");
  EXPECT_EQ(TypedStableId("K7Q2M9XU"), "");  // U is not a digit of base 32
  EXPECT_EQ(TypedStableId("K7Q2M9X"), "");
  EXPECT_EQ(TypedStableId("57-1"), "");
}

TEST(IsListingDate, RealDaysOnly) {
  EXPECT_TRUE(IsListingDate("2027-01-02"));
  EXPECT_TRUE(IsListingDate("2024-02-29"));
  EXPECT_FALSE(IsListingDate("2023-02-29"));
  EXPECT_FALSE(IsListingDate("2027-13-01"));
  EXPECT_FALSE(IsListingDate("2027-1-02"));
  EXPECT_FALSE(IsListingDate("02.01.2027"));
}

TEST(TodayUtc, ADayAsListingsKeepIt) {
  EXPECT_TRUE(IsListingDate(TodayUtc())) << TodayUtc();
  ScopedToday fixed("1999-12-31");
  EXPECT_EQ(TodayUtc(), "1999-12-31");
}

}  // namespace
}  // namespace dialbook
