/*
 * Pins down which file names count as the door's own, through tables of names at and just past
 * each limit. The tests take the whole listing name, its parts, the staged copy's name and the
 * record number in turn. The refused rows matter as much as the accepted ones, since they include
 * paths that lead out of the directory.
 */
#include "listings/listing_names.h"

#include <gtest/gtest.h>

namespace dialbook {
namespace {

TEST(IsListingFileName, OnlyTheDoorsOwnNamesInTheInstallation) {
  struct Row {
    const char* name;
    bool own;
  };
  // "U57--1.BBS" is refused because its number reads as -1, while "U-3-1.BBS" passes because a
  // record may be negative. "U57.BBS" and "U-1.BBS" are one character short of the smallest name.
  const Row rows[] = {
      {"U57-1.BBS", true},           {"u57-12.bbs", true},
      {"U-3-1.BBS", true},           {"U0-1.BBS", true},
      {"U32767-32767.BBS", true},    {"../outside/stolen.BBS", false},
      {"../U57-1.BBS", false},       {"/etc/U57-1.BBS", false},
      {"sub/U57-1.BBS", false},      {"U057-1.BBS", false},
      {"U57-01.BBS", false},         {"U57-0.BBS", false},
      {"U32768-1.BBS", false},       {"U57-1.BBS.moving", false},
      {"U57-1.BBS.new-abc123", false}, {"Users.Idx", false},
      {"U57.BBS", false},            {"U-1.BBS", false},
      {"U57--1.BBS", false},         {"U 57-1.BBS", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(IsListingFileName(row.name), row.own);
  }
}

TEST(ListingFileNameParts, TheRecordAndNumberTheNameGives) {
  struct Row {
    const char* name;
    const char* record;  // nullptr: not a listing file's name
    int number;
  };
  const Row rows[] = {
      {"U57-1.BBS", "57", 1},          {"u57-12.bbs", "57", 12},
      {"U-3-2.BBS", "-3", 2},          {"U32767-32767.BBS", "32767", 32767},
      {"U057-1.BBS", nullptr, 0},      {"U57-1.BBS.moving", nullptr, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::optional<ListingFileParts> parts = ListingFileNameParts(row.name);
    ASSERT_EQ(parts.has_value(), row.record != nullptr);
    // Rows without parts have a null record, which must not reach the comparison with a
    // string_view.
    if (!parts) continue;
    EXPECT_EQ(parts->record, row.record);
    EXPECT_EQ(parts->number, row.number);
  }
}

TEST(IsStagedListingName, TheListingsNameAndTheMark) {
  EXPECT_TRUE(IsStagedListingName("U57-1.BBS.new-aZ09xy", "U57-1.BBS"));
  // In turn: five characters after the mark instead of six, a slash among the six, another
  // listing's copy, and a matching prefix that is itself no listing name.
  EXPECT_FALSE(IsStagedListingName("U57-1.BBS.new-aZ09x", "U57-1.BBS"));
  EXPECT_FALSE(IsStagedListingName("U57-1.BBS.new-aZ/9xy", "U57-1.BBS"));
  EXPECT_FALSE(IsStagedListingName("U57-2.BBS.new-aZ09xy", "U57-1.BBS"));
  EXPECT_FALSE(IsStagedListingName("../x/U57-1.BBS.new-aZ09xy", "../x/U57-1.BBS"));
  EXPECT_FALSE(IsStagedListingName("Users.Idx", "U57-1.BBS"));
  EXPECT_FALSE(IsStagedListingName("U57-1.BBS", "U57-1.BBS"));
}

TEST(IsRecordNumberText, PlainDecimalInSixteenBits) {
  for (const char* good : {"0", "57", "-3", "32767", "-32768"}) EXPECT_TRUE(IsRecordNumberText(good)) << good;
  // "057" and "-0" have values in range but are not how those numbers are written; "1e3" stops
  // parsing at the "e".
  for (const char* bad : {"", "057", "+5", "-0", "32768", "5 ", "..", "../x", "1e3"}) {
    EXPECT_FALSE(IsRecordNumberText(bad)) << bad;
  }
}

}  // namespace
}  // namespace dialbook
