#include "listings/listing_search.h"

#include <gtest/gtest.h>

namespace dialbook {
namespace {

ListingRecord Portland() {
  ListingRecord record;
  record.boardName = "The Rose City BBS";
  record.sysopName = "Pat Ng";
  record.areaCode = "503";
  record.phoneNumber = "555-0199";
  record.hours = "24 Hours";
  record.location = "Portland, OR";
  record.modemInfo = "33600 V.34";
  record.hasDoors = 'Y';
  record.hasFiles = 'Y';
  record.hasCdRom = 'N';
  record.hasFidoNet = '\r';  // read from an empty line: not set
  record.isFree = 'Y';
  record.description1 = "Files, doors and a FidoNet feed";
  record.description2 = "Telnet too";
  return record;
}

TEST(MatchesSearch, WordsAndFlags) {
  const struct {
    const char* search;
    bool matches;
  } rows[] = {
      {"", true},
      {"   ", true},
      {"portland", true},
      {"PORTLAND", true},
      {"rose city", true},       // each word in its own place
      {"portland seattle", false},  // every word must be found
      {"503", true},
      {"555-01", true},
      {"v.34", true},
      {"24 hours", true},
      {"pat", true},
      {"telnet", true},          // description 2
      {"+doors", true},
      {"+DOORS +files +free", true},
      {"-cdrom", true},
      {"+cdrom", false},
      {"+cd-rom", false},
      {"+cd_rom", false},
      {"-fido", true},           // a flag read from an empty line is not set
      {"+fidonet", false},
      {"-doors", false},
      {"+doors portland", true},
      {"+doors seattle", false},
      {"+", false},              // a word of its own, found nowhere
      {"+bbs", false},           // not a flag: the text "+bbs", found nowhere
      {"-", true},               // the dash of the telephone number
  };
  const ListingRecord record = Portland();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.search);
    EXPECT_EQ(MatchesSearch(ParseSearch(row.search), record), row.matches);
  }
}

TEST(ParseSearch, ShownAsTypedWithOneBlankBetween) {
  const ListingSearch search = ParseSearch("  Rose   +DOORS  -cdrom ");
  EXPECT_EQ(search.shown, "Rose +DOORS -cdrom");
  EXPECT_EQ(search.words, std::vector<std::string>{"rose"});
  ASSERT_EQ(search.flags.size(), 2u);
  EXPECT_TRUE(search.flags[0].set);
  EXPECT_FALSE(search.flags[1].set);
  EXPECT_FALSE(search.empty());
  EXPECT_TRUE(ParseSearch(" ").empty());
}

}  // namespace
}  // namespace dialbook
