/*
 * Runs ImportOwners through its two readings with records built in memory. Counted plays the first
 * reading, Check takes the index as a callback from Walk, and Number then replays the listings in
 * the same order. That order matters, because the numbers rest on the placement Check makes once
 * it finds no fault. The tests compare exact fault lines, numbers and index entries, so a change
 * of wording or of order shows up here.
 */
#include "listings/import_owners.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dialbook {
namespace {

// An index entry as the scanner reads it, by its fields' names.
IndexEntry Entry(const std::string& name, const std::string& record, int16_t count) {
  // The text line and the numeric count are made from the same value, so the two forms cannot
  // disagree in a test.
  IndexEntry entry;
  entry.userName = name;
  entry.userRecord = record;
  entry.countLine = std::to_string(count);
  entry.listingCount = count;
  return entry;
}

ImportedListing Owned(const std::string& name, int16_t record, const std::string& board = "") {
  ImportedListing listing;
  listing.ownerName = name;
  listing.ownerRecord = record;
  listing.listing.boardName = board;
  return listing;
}

// The walk holds a reference to `index`, not a copy, so the vector must outlive it. The tests pass
// a named local for that reason.
IndexWalk Walk(const std::vector<IndexEntry>& index) {
  return [&index](const std::function<void(const IndexEntry&)>& each) {
    for (const IndexEntry& entry : index) each(entry);
  };
}

// Positions start at 1 through the pre-increment, which is why the expected faults speak of
// "listing 1" for the first element.
ImportOwners Counted(const std::vector<ImportedListing>& listings) {
  ImportOwners owners;
  std::size_t position = 0;
  for (const ImportedListing& listing : listings) owners.Count(listing, ++position);
  return owners;
}

TEST(ImportOwners, OwnersAndRecordsAsAddWouldFindThem) {
  // Bob's 32766 leaves room for exactly one more: one listing makes 32767 and passes, two make
  // 32768 and are refused. The records " 12" and "040" show that comparison is by number: Cy's 12
  // meets Bob's, and Di's 40 is shared with Ed.
  const std::vector<IndexEntry> index = {Entry("Ann Smith", "57", 2), Entry("Bob", " 12", 32766),
                                         Entry("Di", "40", 1), Entry("Ed", "040", 3),
                                         Entry("Esc\x1b]0;x\x07", "7", 1)};
  const struct {
    const char* name;
    std::vector<ImportedListing> listings;
    // The whole expected result in order, empty when the file is accepted. In the last row Fay's
    // fault at listing 2 comes before Gus's at listing 3, although Gus is named first: faults sort
    // by where they occur.
    std::vector<std::string> problems;
  } rows[] = {
      {"owners in the index, whatever record the file gives; a new owner",
       {Owned("Ann Smith", 99), Owned("Bob", 12), Owned("Cy", 3), Owned("Cy", 3)},
       {}},
      {"a new owner on a record the index uses",
       {Owned("Cy", 12)},
       {"listing 1: record 12 already names the listing files of \"Bob\", not of \"Cy\""}},
      {"two new owners on one record",
       {Owned("Cy", 3), Owned("Fay", 3)},
       {"listing 2: record 3 already names the listing files of \"Cy\", not of \"Fay\""}},
      {"a new owner under two records",
       {Owned("Cy", 3), Owned("Cy", 4)},
       {"listing 2: \"Cy\" has record 3 at listing 1, and 4 here"}},
      {"an owner whose record another entry shares",
       {Owned("Di", 40)},
       {"listing 1: record 40 of \"Di\" belongs to 2 index entries, whose listing files cannot "
        "be told apart"}},
      {"a count past the index's largest",
       {Owned("Bob", 12), Owned("Bob", 12)},
       {"listing 1: \"Bob\" would have 32768 listings, more than the index can count (32767)"}},
      {"faults in the file's order, names shown as text",
       {Owned("Gus", 5), Owned("Fay\x1b[2J", 7), Owned("Gus", 6)},
       {"listing 2: record 7 already names the listing files of \"Esc\u2190]0;x\u2022\", not of "
        "\"Fay\u2190[2J\"",
        "listing 3: \"Gus\" has record 5 at listing 1, and 6 here"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A new object for each row, so that counts and placements from one row cannot reach the next.
    ImportOwners owners = Counted(row.listings);
    EXPECT_EQ(owners.Check(Walk(index)), row.problems);
  }
}

// The second reading numbers each listing after its owner's others; the new
// index counts them under the first entry of the name, new owners at the end
// in the file's order; each owner's new numbers make the plan.
TEST(ImportOwners, NumbersTheListingsAndGivesTheNewIndex) {
  // Ann has two entries. Her new listings must continue from the first one, record 57 with 2
  // listings, and so become 57-3 and 57-4.
  const std::vector<IndexEntry> index = {Entry("Ann", "57", 2), Entry("Bob", "12", 1),
                                         Entry("Ann", "58", 1)};
  // Ann's records 99 and 1 differ from each other and from the index, yet raise no fault, because
  // an owner in the index keeps the index's record.
  const std::vector<ImportedListing> file = {Owned("Cy", 3), Owned("Ann", 99), Owned("Di", 4),
                                             Owned("Cy", 3), Owned("Ann", 1)};
  ImportOwners owners = Counted(file);
  ASSERT_EQ(owners.Check(Walk(index)), std::vector<std::string>{});
  std::vector<std::string> numbered;
  for (const ImportedListing& listing : file) {
    std::string record;
    int number = 0;
    ASSERT_TRUE(owners.Number(listing, record, number));
    numbered.push_back(record + "-" + std::to_string(number));
  }
  EXPECT_EQ(numbered, (std::vector<std::string>{"3-1", "57-3", "4-1", "3-2", "57-4"}));
  EXPECT_TRUE(owners.AllNumbered());
  std::string entries;
  for (const IndexEntry& entry : index) {
    const IndexEntry updated = owners.Updated(entry);
    entries += updated.userName + " " + updated.userRecord + " " + updated.countLine + "; ";
  }
  owners.ForEachNewEntry([&entries](const IndexEntry& entry) {
    entries += entry.userName + " " + entry.userRecord + " " + entry.countLine + "; ";
  });
  // Ann's first entry goes from 2 to 2 + 2 = 4 while her second stays at 1, and Bob, who has no
  // new listings, is unchanged.
  EXPECT_EQ(entries, "Ann 57 4; Bob 12 1; Ann 58 1; Cy 3 2; Di 4 1; ");
  std::string placed;
  owners.ForEachPlaced([&placed](const NewListings& listings) {
    placed += listings.record + ":" + std::to_string(listings.first) + "-" +
              std::to_string(listings.last) + " ";
  });
  EXPECT_EQ(placed, "3:1-2 57:3-4 4:1-1 ");
}

// A file changed between the two readings is found out before anything is
// put in place.
TEST(ImportOwners, ASecondReadingThatDisagreesIsRefused) {
  const std::vector<IndexEntry> index = {Entry("Ann", "57", 2)};
  ImportOwners owners = Counted({Owned("Cy", 3), Owned("Ann", 57)});
  ASSERT_EQ(owners.Check(Walk(index)), std::vector<std::string>{});
  std::string record;
  int number = 0;
  // Refused calls must use nothing up: after these two, Cy's single counted listing can still be
  // numbered.
  EXPECT_FALSE(owners.Number(Owned("Di", 3), record, number));     // an owner not counted
  EXPECT_FALSE(owners.Number(Owned("Cy", 4), record, number));     // another record
  EXPECT_TRUE(owners.Number(Owned("Cy", 3), record, number));
  EXPECT_FALSE(owners.Number(Owned("Cy", 3), record, number));     // one more than counted
  EXPECT_FALSE(owners.AllNumbered());                              // Ann's is not read again
  // Record 1 is accepted though the first reading saw 57: for an owner in the index the file's
  // record is not compared.
  EXPECT_TRUE(owners.Number(Owned("Ann", 1), record, number));
  EXPECT_TRUE(owners.AllNumbered());
}

// Thousands of owners, each found again by its exact name (case counts).
TEST(ImportOwners, ManyOwnersEachFoundByItsExactName) {
  ImportOwners owners;
  // Records 0 to 4999 and 5000 to 9999 never meet, so any fault from Check would mean that two
  // names were confused. The pairs share positions, which only fault lines would show.
  for (int i = 0; i < 5000; ++i) {
    owners.Count(Owned("Owner " + std::to_string(i), static_cast<int16_t>(i)), i + 1);
    owners.Count(Owned("owner " + std::to_string(i), static_cast<int16_t>(i + 5000)), i + 1);
  }
  const std::vector<IndexEntry> index;
  ASSERT_EQ(owners.Check(Walk(index)), std::vector<std::string>{});
  std::string record;
  int number = 0;
  // The lower-case owner was given 4321 + 5000 = 9321, so the record tells which of the two
  // spellings was found.
  ASSERT_TRUE(owners.Number(Owned("owner 4321", 9321), record, number));
  EXPECT_EQ(record + "-" + std::to_string(number), "9321-1");
  ASSERT_TRUE(owners.Number(Owned("Owner 4321", 4321), record, number));
  EXPECT_EQ(record + "-" + std::to_string(number), "4321-1");
}

}  // namespace
}  // namespace dialbook
