/*
 * Builds small JSON documents as strings, runs them through ParseImportFile or ReadImportFile, and
 * compares the fault lines and the listings handed over with exact expected values. Most cases
 * start from one sound listing, change a few members and wrap the result in a document, so a fault
 * can only come from what was changed. The table tests set one document per row, the scratch tests
 * compare a read through a real file with a read in memory, and the last group feeds the reader
 * from a generated source to reach the size limit, a NUL byte and a failed read.
 */
#include "listings/import_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "doorio/testing/temp_dir.h"

namespace dialbook {
namespace {

using namespace std::string_literals;

// One listing as the export writes it, with `change` spliced in place of
// the members it names (a member given as "" is left out).
std::string Listing(const std::vector<std::pair<std::string, std::string>>& change = {}) {
  // The id "57-1" has the RECORD-N form, so tests can repeat this default listing without meeting
  // the repeated-id fault. Values are raw JSON text, quotes included, which lets a row give a
  // number, null or an object where a string belongs.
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
  // A change keeps its member's place, so the order a row lists its changes in does not matter:
  // location given before sysopName still comes after it in the text. Since a value is pasted in
  // unescaped, "false,\"hasFiles\":\"Y\"" for hasFiles yields the member twice.
  for (const auto& [name, value] : change) {
    bool found = false;
    for (auto& member : members) {
      if (member.first == name) {
        member.second = value;
        found = true;
      }
    }
    // A name the schema lacks goes to the end, which is how the unknown-member rows and the
    // "created" dates get in.
    if (!found) members.push_back({name, value});
  }
  std::string text = "{";
  for (const auto& [name, value] : members) {
    // Leaving a member out and giving it an empty string are different cases: "" drops it, while
    // "\"\"" is two quote characters and stays as an empty JSON string.
    if (value.empty()) continue;
    if (text.size() > 1) text += ",";
    text += "\"" + name + "\":" + value;
  }
  return text + "}";
}

// The "board" member ahead of the array makes each document built here also show that other
// top-level members are left alone. With no listings the array is written as [], still valid JSON.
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
  // The values are positional, so a field added to or moved in ListingRecord needs the same change
  // here. The JSON booleans arrive as 'Y' and 'N', and the fields the document does not give must
  // stay empty.
  ListingRecord expected{"The Den", "Ann", "212", "555-1234", "24 hours", "New York", "V.34",
                         'Y', 'N', 'Y', 'N', 'Y', "About", "More", "", "", "", "", "", "", "",
                         "", "", "", "", {}};
  EXPECT_EQ(l.listing, expected);
}

TEST(ParseImportFile, AnOwnersNameComesBackAsCp437) {
  // The first accented letter is a JSON escape and the second is raw UTF-8, so both ways of
  // writing a character are covered. Each becomes a single CP437 byte: U+00FC is 0x81 and U+00C7
  // is 0x80.
  const ImportFile file = ParseImportFile(Document({Listing({{"ownerName", "\"J\\u00fcrgen \u00c7\""}})}));
  ASSERT_EQ(file.problems, std::vector<std::string>{});
  ASSERT_EQ(file.listings.size(), 1u);
  EXPECT_EQ(file.listings[0].ownerName, "J\x81rgen \x80");
}

// Lengths in these rows count characters after conversion, so four accented letters in areaCode
// are 4 characters although they take 8 bytes of UTF-8. Positions count from 1 in the same way: in
// "Zürich 中" the last character is character 8. A row with several problems expects them in the
// order shown, since whole vectors are compared.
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
      {"control characters, which the form never takes, by position",
       {{"hours", "\"9\\t5\""}, {"modemInfo", "\"\\u007f\""}, {"description1", "\"\\u001b[2J\""}},
       {"listing 2: hours: character 2 (U+0009) is a control character, which the form never takes",
        "listing 2: modemInfo: character 1 (U+007F) is a control character, which the form never "
        "takes",
        "listing 2: description1: character 1 (U+001B) is a control character, which the form "
        "never takes"}},
      {"characters CP437 lacks, by position, in any field",
       {{"location", "\"Z\u00fcrich \u4e2d\""}, {"sysopName", "\"\U0001F600\""},
        {"hours", "\"\u263a\""}},
       {"listing 2: sysopName: character 1 (U+1F600) is not in CP437",
        "listing 2: hours: character 1 (U+263A) is not in CP437",
        "listing 2: location: character 8 (U+4E2D) is not in CP437"}},
      {"a field's length in CP437 characters, not UTF-8 bytes",
       {{"areaCode", "\"\u00e9\u00e9\u00e9\u00e9\""}},
       {"listing 2: areaCode is 4 characters; at most 3"}},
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
       {"listing 2: ownerName: character 4 (U+000D) would end the index's line"}},
      {"a name with a lone line feed, and one with Ctrl-Z",
       {{"ownerName", "\"Ann\\nBob\""}},
       {"listing 2: ownerName: character 4 (U+000A) would end the index's line"}},
      {"a name with Ctrl-Z", {{"ownerName", "\"Ann\\u001a\""}},
       {"listing 2: ownerName: character 4 (U+001A) would end the index"}},
      {"a name CP437 cannot write",
       {{"ownerName", "\"\\u4e2d\""}},
       {"listing 2: ownerName: character 1 (U+4E2D) is not in CP437"}},
      {"a name's fault named by position, whatever control characters come before it",
       {{"ownerName", "\"\\u001b]0;x\\u0007\\u001a\""}},
       {"listing 2: ownerName: character 7 (U+001A) would end the index"}},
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
      {"an unknown member's name shown safely",
       {{"\\u001b]52;c;eA==\\u0007", "1"}},
       {"listing 2: unknown member \"\u2190]52;c;eA==\u2022\""}},
      {"a member given twice, the second of another kind",
       {{"hasFiles", "false,\"hasFiles\":\"Y\""}},
       {"listing 2: \"hasFiles\" is given twice"}},
      {"a member whose value is an object or an array",
       {{"boardName", "{\"x\":[1,{}]}"}, {"hasDoors", "[true]"}},
       {"listing 2: boardName must be a string", "listing 2: hasDoors must be true or false"}},
      {"a record too large for any integer, and a flag of null",
       {{"ownerRecord", "123456789012345678901234567890"}, {"isFree", "null"}},
       {"listing 2: ownerRecord must be a whole number from 0 to 32767",
        "listing 2: isFree must be true or false"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The faulty listing stands between two sound ones, so its position must be 2 and reading must
    // carry on after it. Values that are objects or arrays test this hardest, because the reader
    // has to get past their nested ends without losing its place.
    const ImportFile file = ParseImportFile(Document({Listing(), Listing(row.change), Listing()}));
    EXPECT_EQ(file.problems, row.problems);
    // Listings 1 and 3 are still handed over when listing 2 fails, so a caller must look at the
    // problems before using any of them. Both carry the id "57-1", which must not count as a
    // repeat.
    EXPECT_EQ(file.listings.size(), 2u);  // the good ones, never used with faults
  }
}

// A file that gives one stable id twice holds one listing twice (two
// exports joined, or a listing copied by hand): refused, naming both places,
// where the second was taken as a new listing or the same one updated twice.
// An export of version 1's RECORD-N names no listing and may repeat.
TEST(ParseImportFile, OneListingTwiceIsOneLineNamingBothPlaces) {
  // Listings 1, 3 and 7 share one id, and 2 and 6 another. The line for 7 must name listing 1, the
  // first holder, and not 3, the nearest one. Listings 4 and 5 share the default "57-1" and raise
  // nothing, and the changed board name in 3 does not make it a different listing.
  const ImportFile file = ParseImportFile(Document({
      Listing({{"id", "\"K7Q2M9XA\""}}),
      Listing({{"id", "\"B3T6W8ZC\""}}),
      Listing({{"id", "\"K7Q2M9XA\""}, {"boardName", "\"Another\""}}),
      Listing(),
      Listing(),
      Listing({{"id", "\"B3T6W8ZC\""}}),
      Listing({{"id", "\"K7Q2M9XA\""}}),
  }));
  EXPECT_EQ(file.problems,
            (std::vector<std::string>{
                "listing 3: id \"K7Q2M9XA\" is listing 1's too: the file holds one listing twice",
                "listing 6: id \"B3T6W8ZC\" is listing 2's too: the file holds one listing twice",
                "listing 7: id \"K7Q2M9XA\" is listing 1's too: the file holds one listing twice",
            }));
}

// A stable id from its number, as the ids of a large file.
std::string IdOf(int number) {
  // Writes the number in base 32, last digit first, and fills the places left over with '0'. 33
  // gives "00000011", and 20000 (19, 17 and 0 as digits) gives "00000KH0". Eight digits hold more
  // than an int can, so different numbers give different ids; the number must not be negative, or
  // the index into the alphabet would be too.
  std::string id(8, '0');
  for (int i = 7; i >= 0; --i, number /= 32) id[i] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ"[number % 32];
  return id;
}

ImportRead ReadThroughScratch(const std::string& document) {
  // The view is the read position: each call copies the front and drops it, and once it is empty
  // the source returns 0, which is the end. It is captured by reference, which works because the
  // source is used only while this function is still running.
  std::string_view rest = document;
  return ReadImportFile(
      [&rest](char* buffer, std::size_t size) {
        const std::size_t n = std::min(size, rest.size());
        rest.copy(buffer, n);
        rest.remove_prefix(n);
        return static_cast<long>(n);
      },
      [](ImportedListing&&) {}, kMaxImportBytes, &PosixFiles());
}

// The ids a file gives are sorted outside memory once it is read, in runs
// of a scratch file with no name: a listing given twice is still named in
// its place, after its own fields' faults and before its dates', however
// many listings come between, as in a document read in memory.
TEST(ReadImportFile, AListingGivenTwiceIsToldInItsPlaceInAFileOfManyRuns) {
  TempDir dir;
  std::vector<std::string> listings;
  for (int n = 1; n <= 20000; ++n) listings.push_back(Listing({{"id", "\"" + IdOf(n) + "\""}}));
  // Index 4 is listing 5. Its three faults are found at different times, the id's only after the
  // sort, yet must come out as name, id, date. The id is that of listing 1, which has no fault and
  // so is known only by its position.
  listings[4] = Listing({{"id", "\"" + IdOf(1) + "\""},
                         {"boardName", "\"" + std::string(31, 'x') + "\""},
                         {"created", "\"soon\""}});
  listings[9] = Listing({{"created", "\"soon\""}});  // RECORD-N: no id to repeat
  // The first holder of this id is listing 2, with 19,997 listings between them, so the two ids
  // are brought together by the sort and not by being near each other.
  listings[19999] = Listing({{"id", "\"" + IdOf(2) + "\""}});
  const std::string document = Document(listings);
  const ImportRead read = ReadThroughScratch(document);
  EXPECT_EQ(read.error, 0);
  EXPECT_EQ(read.listings, 20000u);
  EXPECT_EQ(read.problems,
            (std::vector<std::string>{
                "listing 5: boardName is 31 characters; at most 30",
                "listing 5: id \"00000001\" is listing 1's too: the file holds one listing twice",
                "listing 5: created must be a day as YYYY-MM-DD",
                "listing 10: created must be a day as YYYY-MM-DD",
                "listing 20000: id \"00000002\" is listing 2's too: the file holds one listing "
                "twice",
            }));
  // Nothing may be left in the directory after the read, since the scratch file has no name to
  // leave behind.
  EXPECT_EQ(ListDir(), "");
  // The in-memory read takes no FileSystem and so sorts the other way; the two must agree line for
  // line.
  EXPECT_EQ(ParseImportFile(document).problems, read.problems);
}

// Past the most lines a file's faults are counted, the repeated ids among
// them, in the file's order.
TEST(ReadImportFile, RepeatedIdsPastTheMostLinesAreCountedWithTheOtherFaults) {
  TempDir dir;
  std::vector<std::string> listings = {Listing({{"id", "\"" + IdOf(7) + "\""}})};
  std::vector<std::string> expected;
  // Listings 2 to 151 all repeat listing 1's id, and the 75 even ones also have a long name, which
  // makes 225 faults. Each even and odd pair gives three lines, so 33 pairs fill 99 and the
  // hundredth is listing 68's name. The cut thus falls between two faults of one listing, and the
  // last line reads "and 125 more faults".
  for (int n = 2; n <= 151; ++n) {
    const bool longName = n % 2 == 0;
    listings.push_back(Listing({{"id", "\"" + IdOf(7) + "\""},
                                {"boardName", longName ? "\"" + std::string(31, 'x') + "\"" : "\"B\""}}));
    if (longName) expected.push_back("listing " + std::to_string(n) + ": boardName is 31 characters; at most 30");
    expected.push_back("listing " + std::to_string(n) +
                       ": id \"00000007\" is listing 1's too: the file holds one listing twice");
  }
  const std::size_t all = expected.size();
  expected.resize(kMostFaultLines);
  expected.push_back("and " + std::to_string(all - kMostFaultLines) + " more faults");
  EXPECT_EQ(ReadThroughScratch(Document(listings)).problems, expected);
}

TEST(ParseImportFile, EachLimitItselfIsAccepted) {
  // Each value sits exactly on its bound, the partner of the rows above that go one past it.
  // "5551234-" is 8 characters with the dash counted, a field of nothing but spaces is accepted,
  // and '~' is the last printable ASCII character.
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

// What the export writes for a name the board wrote with a tab, an ESC, a
// DEL and CP437 letters comes back as those bytes, and any field CP437 holds.
TEST(ParseImportFile, WhatTheExportWritesComesBackByteForByte) {
  // The name holds a tab, an ESC, a DEL and a NUL, which an owner's name may have though the
  // form's fields refuse them. The NUL is escaped because raw control characters are not allowed
  // in a JSON string; DEL is allowed and stands as it is.
  const ImportFile file = ParseImportFile(Document({Listing({
      {"ownerName", "\"Ann\\tSmith\\u001b[1m\x7f \u00c7\u00fc\\u0000\""},
      {"location", "\"Z\u00fcrich \u2591\u00a0\u03b1\""},
      {"boardName", "\"\\u0041\\/\\\"\\\\\""},
  })}));
  ASSERT_EQ(file.problems, std::vector<std::string>{});
  ASSERT_EQ(file.listings.size(), 1u);
  // The NUL is added as a char so that it counts towards the length. Strings compare by length as
  // well, so a reader that stopped at the NUL would fail here.
  EXPECT_EQ(file.listings[0].ownerName, "Ann\tSmith\x1b[1m\x7f \x80\x81"s + '\0');
  EXPECT_EQ(file.listings[0].listing.location, "Z\x81rich \xB0\xFF\xE0");
  // The four escapes come out as four characters: A, slash, quote and backslash.
  EXPECT_EQ(file.listings[0].listing.boardName, "A/\"\\");
}

TEST(ParseImportFile, ADocumentThatIsNotAListOfListingsIsOneLine) {
  // These faults concern the document as a whole, so they carry a line and column or a byte and no
  // listing number, except where an element is not an object. Bytes count from 1: in the 1e400 row
  // the number starts at byte 29. That number stops the read, while the 30-digit record in the
  // table above is only a fault of its listing.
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
      // The reader's own report quotes the file: what it quotes is shown safely.
      {"{\"listings\":[\"\xff\"]}", "not JSON: parse error at line 1, column 15: syntax error "
                                    "while parsing value - invalid string: ill-formed UTF-8 byte; "
                                    "last read: '\"\xEF\xBF\xBD'"},
      {"{\"listings\":[\"\x1b]0;x\x07\"]}",
       "not JSON: parse error at line 1, column 15: syntax error while parsing value - invalid "
       "string: control character U+001B (ESC) must be escaped to \\u001B; last read: "
       "'\"<U+001B>'"},
      {"{\"listings\":[{\"ownerRecord\":1e400}]}",
       "not JSON: number overflow parsing '1e400' at byte 29"},
      {"{\"listings\":[],\"board\":\"A\",\"listings\":[]}", "a second \"listings\" array"},
      {"{\"board\":\"A\",\"board\":\"B\",\"listings\":[]}",
       "\"board\" is given twice in the top-level object"},
      {"{\"listings\":[]} []", "not JSON: parse error at line 1, column 17: syntax error while "
                               "parsing value - unexpected '['; expected end of input"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.json);
    // The row is a C string, so the view made from it ends at the first NUL. A document with a NUL
    // inside cannot be a row here and has its own test below.
    const ImportFile file = ParseImportFile(row.json);
    EXPECT_EQ(file.problems, std::vector<std::string>{row.problem});
    EXPECT_TRUE(file.listings.empty());
  }
}

// A source that gives `head`, then `body` over and over, in blocks of
// `block`; after `failAfter` blocks (never when 0) it fails with `error`.
ImportSource Endless(std::string head, std::string body, std::size_t block, int error = 0,
                     int failAfter = 0) {
  // The position is kept in the closure between calls, so head and body join wherever a block
  // ends: with a 13-byte head and blocks of 7, the second block is six bytes of head and one of
  // body. The body must not be empty, as its length is the divisor. Since 0 is never returned for
  // a block and size above 0, only the limit, a fault or the set failure can end the read.
  return [=, at = std::size_t{0}, calls = 0](char* buffer, std::size_t size) mutable {
    // The error goes out negative, as ImportSource asks. Calls are counted only when a failure is
    // wanted, and with 3 the first three blocks arrive and the fourth call fails.
    if (failAfter != 0 && ++calls > failAfter) return -static_cast<long>(error);
    const std::size_t n = std::min(size, block);
    for (std::size_t i = 0; i < n; ++i, ++at) {
      buffer[i] = at < head.size() ? head[at] : body[(at - head.size()) % body.size()];
    }
    return static_cast<long>(n);
  };
}

TEST(ReadImportFile, AnEndlessInputIsRefusedAtTheLimit) {
  std::size_t delivered = 0;
  const auto count = [&delivered](ImportedListing&&) { ++delivered; };
  const ImportRead endless =
      ReadImportFile(Endless("{\"listings\":[", Listing() + ",", 1000), count, 5000);
  EXPECT_EQ(endless.problems,
            std::vector<std::string>{"larger than 5000 bytes, the most an import file may hold"});
  EXPECT_EQ(endless.error, 0);
  // Blank space gives the JSON reader no value to report, so the limit has to hold while it is
  // only skipping ahead.
  const ImportRead spaces = ReadImportFile(Endless("", " ", 4096), count, 3 * 1024 * 1024);
  EXPECT_EQ(spaces.problems,
            std::vector<std::string>{"larger than 3 MiB, the most an import file may hold"});
}

// The JSON reader takes a NUL byte for the end of its input: a file that
// holds one after its document is refused, not read as far as the NUL
// (what follows it went unread, more bytes than the limit among them).
TEST(ReadImportFile, ANulByteAfterTheDocumentIsRefused) {
  using namespace std::string_literals;
  // The document "{\"listings\":[]}" is 15 bytes long, so the NUL after it is byte 16.
  const std::vector<std::string> nul = {
      "not JSON: a NUL byte at byte 16 ends the document before the file ends"};
  // The s suffix keeps the bytes after the NUL; as a plain C string the text would end there and
  // look like a sound document.
  EXPECT_EQ(ParseImportFile("{\"listings\":[]}\0{\"listings\":[]}"s).problems, nul);
  std::size_t delivered = 0;
  // The bytes come one at a time and spaces follow without end, yet the fault must be the NUL at
  // byte 16 and not the limit of 100.
  const ImportRead endless = ReadImportFile(Endless("{\"listings\":[]}\0"s, " ", 1),
                                            [&](ImportedListing&&) { ++delivered; }, 100);
  EXPECT_EQ(endless.problems, nul);
  EXPECT_EQ(delivered, 0u);
}

TEST(ReadImportFile, AFailedReadIsTheSourcesError) {
  // Three blocks of 7 give the 13-byte head and 8 spaces, then the fourth call returns -EIO. The
  // result holds the errno as a positive number.
  const ImportRead read = ReadImportFile(Endless("{\"listings\":[", " ", 7, EIO, 3),
                                         [](ImportedListing&&) {});
  EXPECT_EQ(read.error, EIO);
}

TEST(ReadImportFile, FaultsPastTheMostAreCountedInOneLine) {
  // There are 107 listings and one is made sound, leaving 106 faults: 100 lines and "and 6 more
  // faults". The sound one is listing 4, so the fourth line already speaks of listing 5.
  std::vector<std::string> listings(kMostFaultLines + 7, Listing({{"isFree", "0"}}));
  listings[3] = Listing();
  const ImportFile file = ParseImportFile(Document(listings));
  ASSERT_EQ(file.problems.size(), kMostFaultLines + 1);
  EXPECT_EQ(file.problems[0], "listing 1: isFree must be true or false");
  EXPECT_EQ(file.problems[3], "listing 5: isFree must be true or false");
  EXPECT_EQ(file.problems.back(), "and 6 more faults");
}

}  // namespace
}  // namespace dialbook
