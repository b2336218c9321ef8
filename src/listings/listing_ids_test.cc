/*
 * Checks how names typed by a sysop are turned into listings. A table drives ParseListingId alone;
 * the FindListings tests then pass a small index built by Entry, with good and bad names mixed,
 * and compare both the listings found and the exact problem lines in order. RECORD-N names are
 * settled by the entries' records and counts, while stable ids need real listing files, which the
 * last test writes first.
 */
#include "listings/listing_ids.h"

#include <gtest/gtest.h>

#include "doorio/testing/temp_dir.h"

namespace dialbook {
namespace {

// An index entry as the scanner reads it, by its fields' names.
IndexEntry Entry(const std::string& name, const std::string& record, int16_t count) {
  // countLine stays empty, so only listingCount says how many listings an entry has.
  IndexEntry entry;
  entry.userName = name;
  entry.userRecord = record;
  entry.listingCount = count;
  return entry;
}

TEST(ParseListingId, RecordAndNumberInPlainDecimal) {
  // Leading zeros are dropped, so "057-02" and "57-2" give the same record text and number. 32768
  // is one past the largest record taken.
  const struct {
    const char* text;
    std::optional<std::pair<std::string, int>> id;
  } rows[] = {
      {"57-2", std::pair<std::string, int>{"57", 2}},
      {"057-02", std::pair<std::string, int>{"57", 2}},
      {"0-1", std::pair<std::string, int>{"0", 1}},
      {"32767-32767", std::pair<std::string, int>{"32767", 32767}},
      {"32768-1", std::nullopt},
      {"57-0", std::nullopt},
      {"57-", std::nullopt},
      {"-2", std::nullopt},
      {"57", std::nullopt},
      {"57-2-1", std::nullopt},
      {"+57-2", std::nullopt},
      {" 57-2", std::nullopt},
      {"U57-2.BBS", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const std::optional<ListingId> id = ParseListingId(row.text);
    // ASSERT rather than EXPECT, since row.id is dereferenced below and must hold a value there.
    ASSERT_EQ(id.has_value(), row.id.has_value());
    if (id) {
      EXPECT_EQ(id->record, row.id->first);
      EXPECT_EQ(id->number, row.id->second);
    }
  }
}

TEST(FindListings, EachIdFoundOnceOrRefusedWithWhy) {
  const std::vector<IndexEntry> index = {
      Entry("Ann", " 57", 3), Entry("Bob", "12", 1), Entry("Cy", "12", 2), Entry("Di", "x9", 1)};
  const FoundListings result =
      FindListings(PosixFiles(), index, {"57-3", "057-3", "57-1", "57-4", "12-1", "9-1", "x9-1", "1-1"});
  // Eight names leave two listings: "057-3" repeats "57-3", and Ann's stored " 57" still matches
  // 57. "57-4" is past her count of 3, and "x9-1" is refused as a name although Di's record line
  // reads x9.
  ASSERT_EQ(result.found.size(), 2u);
  EXPECT_EQ(result.found[0].id.record, "57");
  EXPECT_EQ(result.found[0].id.number, 3);
  EXPECT_EQ(result.found[0].entry, 0u);
  EXPECT_EQ(result.found[1].id.number, 1);
  EXPECT_EQ(result.problems,
            (std::vector<std::string>{
                "57-4: no such listing",
                "12-1: record 12 belongs to 2 index entries, whose listing files cannot be told apart",
                "9-1: no such listing",
                "x9-1: not a listing id (the id --list shows first, or RECORD-N)",
                "1-1: no such listing",
            }));
}

}  // namespace
}  // namespace dialbook

namespace dialbook {
namespace {

TEST(FindListings, StableIdsAreLookedForInEveryListingFile) {
  TempDir dir;
  // The board name, six empty text lines, five N flags and two empty descriptions make the 14
  // lines. The Id line comes after them, behind a 0x1A byte.
  const std::string fourteen = "B\r\n\r\n\r\n\r\n\r\n\r\n\r\nN\r\nN\r\nN\r\nN\r\nN\r\n\r\n\r\n";
  WriteFile("U57-1.BBS", fourteen + "\x1AId: K7Q2M9XA\r\n");
  WriteFile("U57-2.BBS", fourteen + "\x1AId: 10000000\r\n");
  WriteFile("U12-1.BBS", fourteen + "\x1AId: 10000000\r\n");
  WriteFile("U12-2.BBS", fourteen);
  const std::vector<IndexEntry> index = {Entry("Ann", "57", 2), Entry("Bob", "12", 2)};
  const FoundListings result =
      FindListings(PosixFiles(), index, {"k7q2m9xa", "10000000", "ZZZZZZZZ", "K7Q2M9XA", "12-2"});
  EXPECT_EQ(result.problems,
            (std::vector<std::string>{
                "10000000: 2 listings hold this id (57-2, 12-1); mend their files",
                "ZZZZZZZZ: no listing has this id"}));
  // The two spellings of K7Q2M9XA give one result, with `given` in capitals. 12-2 is found by its
  // place although its file has no Id line.
  ASSERT_EQ(result.found.size(), 2u);
  EXPECT_EQ(result.found[0].given + " " + result.found[0].id.record + "-" +
                std::to_string(result.found[0].id.number),
            "K7Q2M9XA 57-1");
  EXPECT_EQ(result.found[1].given, "12-2");
  EXPECT_TRUE(result.byPosition);
}

}  // namespace
}  // namespace dialbook
