#include "listings/import_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dialbook {
namespace {

// One listing as the export writes it, with `change` spliced in place of
// the members it names (a member given as "" is left out).
std::string Listing(const std::vector<std::pair<std::string, std::string>>& change = {}) {
  std::vector<std::pair<std::string, std::string>> members = {
      {"id", "\"57-1\""},           {"ownerName", "\"Ann Smith\""},
      {"ownerRecord", "57"},        {"number", "1"},
      {"boardName", "\"The Den\""}, {"sysopName", "\"Ann\""},
      {"areaCode", "\"212\""},      {"phoneNumber", "\"555-1234\""},
      {"hours", "\"24 hours\""},    {"location", "\"New York\""},
      {"modemInfo", "\"V.34\""},    {"hasDoors", "true"},
      {"hasFiles", "false"},        {"hasCdRom", "true"},
      {"hasFidoNet", "false"},      {"isFree", "true"},
      {"description1", "\"About\""}, {"description2", "\"More\""},
  };
  for (const auto& [name, value] : change) {
    bool found = false;
    for (auto& member : members) {
      if (member.first == name) {
        member.second = value;
        found = true;
      }
    }
    if (!found) members.push_back({name, value});
  }
  std::string text = "{";
  for (const auto& [name, value] : members) {
    if (value.empty()) continue;
    if (text.size() > 1) text += ",";
    text += "\"" + name + "\":" + value;
  }
  return text + "}";
}

std::string Document(const std::vector<std::string>& listings) {
  std::string text = "{\"board\":\"Host\",\"listings\":[";
  for (std::size_t i = 0; i < listings.size(); ++i) text += (i ? "," : "") + listings[i];
  return text + "]}";
}

TEST(ParseImportFile, ReadsEveryFieldOfTheExportsSchema) {
  const ImportFile file = ParseImportFile(Document({Listing()}));
  ASSERT_EQ(file.problems, std::vector<std::string>{});
  ASSERT_EQ(file.listings.size(), 1u);
  const ImportedListing& l = file.listings[0];
  EXPECT_EQ(l.ownerName, "Ann Smith");
  EXPECT_EQ(l.ownerRecord, 57);
  ListingRecord expected{"The Den", "Ann", "212", "555-1234", "24 hours", "New York", "V.34",
                         'Y', 'N', 'Y', 'N', 'Y', "About", "More"};
  EXPECT_EQ(l.listing, expected);
}

TEST(ParseImportFile, AnOwnersNameComesBackAsCp437) {
  const ImportFile file = ParseImportFile(Document({Listing({{"ownerName", "\"J\\u00fcrgen \u00c7\""}})}));
  ASSERT_EQ(file.problems, std::vector<std::string>{});
  ASSERT_EQ(file.listings.size(), 1u);
  EXPECT_EQ(file.listings[0].ownerName, "J\x81rgen \x80");
}

TEST(ParseImportFile, EachFaultIsNamedWithItsListingsPosition) {
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> change;
    std::vector<std::string> problems;
  } rows[] = {
      {"a board name one past the form's length",
       {{"boardName", "\"" + std::string(31, 'x') + "\""}},
       {"listing 2: boardName is 31 characters; at most 30"}},
      {"each field at its own limit",
       {{"sysopName", "\"" + std::string(29, 's') + "\""},
        {"areaCode", "\"1234\""},
        {"phoneNumber", "\"555-12345\""},
        {"hours", "\"" + std::string(19, 'h') + "\""},
        {"location", "\"" + std::string(31, 'l') + "\""},
        {"modemInfo", "\"" + std::string(15, 'm') + "\""},
        {"description2", "\"" + std::string(48, 'd') + "\""}},
       {"listing 2: sysopName is 29 characters; at most 28",
        "listing 2: areaCode is 4 characters; at most 3",
        "listing 2: phoneNumber is 9 characters; at most 8",
        "listing 2: hours is 19 characters; at most 18",
        "listing 2: location is 31 characters; at most 30",
        "listing 2: modemInfo is 15 characters; at most 14",
        "listing 2: description2 is 48 characters; at most 47"}},
      {"text that is not printable ASCII",
       {{"hours", "\"9\\t5\""}, {"location", "\"Z\\u00fcrich\""}, {"modemInfo", "\"\\u007f\""}},
       {"listing 2: hours holds a character that is not printable ASCII",
        "listing 2: location holds a character that is not printable ASCII",
        "listing 2: modemInfo holds a character that is not printable ASCII"}},
      {"a flag that is Y, not a boolean, and one left out",
       {{"hasDoors", "\"Y\""}, {"isFree", ""}},
       {"listing 2: hasDoors must be true or false", "listing 2: isFree must be true or false"}},
      {"a field that is a number, and one left out",
       {{"areaCode", "212"}, {"description1", ""}},
       {"listing 2: areaCode must be a string", "listing 2: description1 must be a string"}},
      {"owner names Add would refuse",
       {{"ownerName", "\"~~~~\""}},
       {"listing 2: ownerName \"~~~~\" ends the index and cannot be a name"}},
      {"an empty owner name", {{"ownerName", "\"\""}}, {"listing 2: ownerName is empty"}},
      {"a name with a line end in it",
       {{"ownerName", "\"Ann\\r\\nBob\""}},
       {"listing 2: ownerName holds a control character or one that CP437 lacks"}},
      {"a name CP437 cannot write",
       {{"ownerName", "\"\\u4e2d\""}},
       {"listing 2: ownerName holds a control character or one that CP437 lacks"}},
      {"a name longer than an index line",
       {{"ownerName", "\"" + std::string(256, 'n') + "\""}},
       {"listing 2: ownerName is 256 characters; at most 255"}},
      {"records outside 0 to 32767, a fraction, a string",
       {{"ownerRecord", "32768"}},
       {"listing 2: ownerRecord must be a whole number from 0 to 32767"}},
      {"a negative record", {{"ownerRecord", "-1"}},
       {"listing 2: ownerRecord must be a whole number from 0 to 32767"}},
      {"a record with a fraction", {{"ownerRecord", "57.5"}},
       {"listing 2: ownerRecord must be a whole number from 0 to 32767"}},
      {"a record as text", {{"ownerRecord", "\"57\""}},
       {"listing 2: ownerRecord must be a whole number from 0 to 32767"}},
      {"a member the schema does not have",
       {{"boardname", "\"x\""}},
       {"listing 2: unknown member \"boardname\""}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const ImportFile file = ParseImportFile(Document({Listing(), Listing(row.change), Listing()}));
    EXPECT_EQ(file.problems, row.problems);
    EXPECT_EQ(file.listings.size(), 2u);  // the good ones, never used with faults
  }
}

TEST(ParseImportFile, EachLimitItselfIsAccepted) {
  const ImportFile file = ParseImportFile(Document({Listing({
      {"boardName", "\"" + std::string(30, '~') + "\""},
      {"sysopName", "\"" + std::string(28, ' ') + "\""},
      {"phoneNumber", "\"5551234-\""},
      {"description1", "\"" + std::string(47, '@') + "\""},
      {"ownerName", "\"" + std::string(255, 'n') + "\""},
      {"ownerRecord", "32767"},
  })}));
  EXPECT_EQ(file.problems, std::vector<std::string>{});
  EXPECT_EQ(file.listings.size(), 1u);
}

TEST(ParseImportFile, ADocumentThatIsNotAListOfListingsIsOneLine) {
  const struct {
    const char* json;
    const char* problem;
  } rows[] = {
      {"", "not JSON: parse error at line 1, column 1: syntax error while parsing value - "
           "unexpected end of input; expected '[', '{', or a literal"},
      {"{\"listings\":[{\"ownerName\":\"Ann\"", "not JSON: parse error at line 1, column 32: "
                                               "syntax error while parsing object - unexpected end "
                                               "of input; expected '}'"},
      {"[]", "not a list of listings: no \"listings\" array in a top-level object"},
      {"{\"listings\":{}}", "not a list of listings: no \"listings\" array in a top-level object"},
      {"{\"listings\":[1]}", "listing 1: not an object"},
      {"{\"listings\":[\"\xff\"]}", "not JSON: parse error at line 1, column 15: syntax error "
                                    "while parsing value - invalid string: ill-formed UTF-8 byte; "
                                    "last read: '\"\xff'"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.json);
    const ImportFile file = ParseImportFile(row.json);
    EXPECT_EQ(file.problems, std::vector<std::string>{row.problem});
    EXPECT_TRUE(file.listings.empty());
  }
}

// An index entry as the scanner reads it, by its fields' names.
IndexEntry Entry(const std::string& name, const std::string& record, int16_t count) {
  IndexEntry entry;
  entry.userName = name;
  entry.userRecord = record;
  entry.listingCount = count;
  return entry;
}

ImportedListing Owned(const std::string& name, int16_t record) {
  ImportedListing listing;
  listing.ownerName = name;
  listing.ownerRecord = record;
  return listing;
}

TEST(CheckImportAgainstIndex, OwnersAndRecordsAsAddWouldFindThem) {
  const std::vector<IndexEntry> index = {Entry("Ann Smith", "57", 2), Entry("Bob", " 12", 32766),
                                         Entry("Di", "40", 1), Entry("Ed", "040", 3)};
  const struct {
    const char* name;
    std::vector<ImportedListing> listings;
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
       {"listing 2: \"Bob\" would have more listings than the index can count (32767)"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(CheckImportAgainstIndex(row.listings, index), row.problems);
  }
}

}  // namespace
}  // namespace dialbook
