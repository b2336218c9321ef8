/*
 * Plays scripted callers through ViewListings and compares the whole output stream, escape codes
 * included, with the text expected. The fixture turns the search setting on and writes a View.ans;
 * a test then stores listing files for one user, queues keystrokes and runs the view. Expected
 * streams are put together in the order the door sends them: opening codes, heading and art,
 * names, question, then the echo of what was typed. Enter is never echoed, so in the expected text
 * one screen runs straight on from the last answer.
 */
#include "store/view_search.h"

#include "store/testing/operations_fixture.h"
#include "listings/listing_dates.h"
#include "store/view_listings.h"

namespace dialbook {
namespace {

// A listing file whose board is `name` in `location`, with `flags` in the
// file's order (doors, files, CD-ROM, FidoNet, free).
std::string Listing(const std::string& name, const std::string& location,
                    const std::string& flags) {
  // One value a line, ending in CRLF. `flags` needs five characters, since Shown() reads positions
  // 0 to 4 of the same string. The text ends after the second description line, so a test can
  // append "\x1a" and dated lines to it.
  std::string text = name + "\r\nSysop of " + name + "\r\n503\r\n555-0199\r\n24 hours\r\n" +
                     location + "\r\nV.34\r\n";
  for (char flag : flags) text += std::string(1, flag) + "\r\n";
  return text + "About " + name + "\r\nMore\r\n";
}

struct SearchAndViewTest : OperationsTest {
  SearchAndViewTest() {
    WriteFile("Dialbook.ini", "[view]\nsearch = yes\n");
    // Three lines of art, though Top() expects only the first two, so a view that sent the whole
    // file would fail the comparison.
    WriteFile("View.ans", "[art 1]\r\n[art 2]\r\n[art 3]\r\n");
  }

  // Gives Ann Smith (record 57) one listing a row.
  void AnnLists(const std::vector<std::string>& listings) {
    // The names handed to AddUser are placeholders. The expected screens show the names inside the
    // listing files, so an "x" on screen would mean the wrong source was used.
    std::vector<std::string> names(listings.size(), "x");
    AddUser("Ann Smith", "57", names);
    for (std::size_t n = 0; n < listings.size(); ++n) {
      // Files are numbered from 1, and the 57 in their names has to agree with the record number
      // given to AddUser above.
      WriteFile("U57-" + std::to_string(n + 1) + ".BBS", listings[n]);
    }
  }
};

const std::string kClear = "\x1b[2J";
// Opens a list afresh: on entry, after a search and after a change of order. Turning to the next
// page sends kClear alone, without the colour.
const std::string kStart = kClear + "\x1b[1;33;40m";
// Asked while another page follows; kAskLast takes its place on the last page, where Enter has no
// next page to offer.
const std::string kAskPage = "\x1b[22;1HEnter Number of BBS to View (0 quits/Enter Next Page): ";
const std::string kAskLast = "\x1b[22;1HEnter Number of BBS to View (0 quits): ";
// Written over the question on row 22. The erase-to-end-of-line code is needed because this prompt
// is shorter than the question it replaces, whose tail would otherwise remain.
const std::string kAskSearch = "\x1b[22;1H\x1b[KSearch for: ";
const std::string kRule = "\x1b[1;34;40m" + std::string(75, '\xC4') + "\x1b[1;33;40m\r\n";

// What each page opens with: the line saying what is shown, and two lines of
// the art below the question.
std::string Top(const std::string& heading) {
  // The art starts on row 23, just under the question, and the list colour is set again after it
  // so that the names don't depend on colours the art may have left behind.
  return "\x1b[1;1H" + heading + "\x1b[23;1H[art 1]\r\n[art 2]\r\n\x1b[1;33;40m";
}

// The names from slot 1, on the rows below the heading.
std::string Names(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const int slot = static_cast<int>(i) + 1;
    // Two columns of twenty, both starting on row 2 under the heading: slot 20 is at row 21,
    // column 1, and slot 21 at row 2, column 40. Row 22 stays free for the question.
    const std::string position = slot <= 20 ? std::to_string(slot + 1) + ";1H"
                                            : std::to_string(slot - 19) + ";40H";
    text += "\x1b[" + position + (slot < 10 ? " " : "") + std::to_string(slot) + ". " + names[i] +
            "\r\n";
  }
  return text;
}

// The chosen board on its own screen, as Listing() wrote it.
std::string Shown(const std::string& name, const std::string& location, const std::string& flags) {
  auto pad = [](std::string text) {
    // Pads to 41 columns but never cuts: a longer text keeps its full length and pushes the
    // right-hand column along.
    text.resize(std::max<std::size_t>(text.size(), 41), ' ');
    return text;
  };
  const char* words[] = {"FILES", "DOORS", "CD_ROM", "FIDO", "FREE"};
  const int flagOf[] = {1, 0, 2, 3, 4};  // the cells' order among the file's flags
  std::string cells;
  for (int cell = 0; cell < 5; ++cell) {
    // A flag that isn't set still takes its ten columns. With "YNNNN" the first cell (FILES, flag
    // 1) is blank and the second (DOORS, flag 0) is filled.
    std::string text = flags[flagOf[cell]] == 'Y' ? words[cell] : "";
    text.resize(10, ' ');
    cells += text;
  }
  return kClear + "[header]\r\n" + kRule + pad("BBS Name: " + name) + "Location: " + location +
         "\r\n" + pad("Sysop   : Sysop of " + name) + "Hours   : 24 hours\r\n" +
         pad("Tel No  : (503) 555-0199") + "Modem   : V.34\r\n" + "\x1b[1;31;40;5m" + cells +
         "\x1b[0m\r\n" + "\x1b[1;33;40mDescription 1: About " + name + "\r\n" +
         "Description 2: More\r\n" + kRule + "Press  <ENTER>  To Continue...\r\n";
}

TEST_F(SearchAndViewTest, WordsAndFlagsFindTheMatchesAndAnEmptySearchGivesEveryBoardBack) {
  // Two near misses: Night Owl is in Portland but has no doors, and Harbour Lights has doors but
  // is in Seattle. Only Rose City meets both terms, which shows that the terms must all hold and
  // that case is ignored in words and flags alike.
  AnnLists({Listing("Rose City", "Portland, OR", "YYNNY"),
            Listing("Night Owl", "Portland, ME", "NYNNY"),
            Listing("Harbour Lights", "Seattle, WA", "YNNNN")});
  platform.serialInput = "/\r+DOORS port\r" "s\r\r" "0\r";
  ViewListings(platform, context, config, working);
  const std::string every = Names({"Rose City", "Night Owl", "Harbour Lights"});
  EXPECT_EQ(platform.serial,
            kStart + Top("Every board, as stored") + every + kAskLast + "/" + kAskSearch +
                "+DOORS port" + kStart + Top("Search: +DOORS port, as stored") +
                Names({"Rose City"}) + kAskLast + "s" + kAskSearch + kStart +
                Top("Every board, as stored") + every + kAskLast + "0");
  EXPECT_EQ(platform.serialInput, "");
}

TEST_F(SearchAndViewTest, NoMatchSaysSoAndAsksUntilZeroOrANewSearch) {
  AnnLists({Listing("Rose City", "Portland, OR", "YYNNY")});
  // The search leaves no names on the page, so "1" has no board to open. It and the unknown "x"
  // bring back only the question, without a redraw, until "0" ends the view.
  platform.serialInput = "S\r-files\r" "1\rx\r0\r";
  ViewListings(platform, context, config, working);
  EXPECT_EQ(platform.serial,
            kStart + Top("Every board, as stored") + Names({"Rose City"}) + kAskLast + "S" +
                kAskSearch + "-files" + kStart + Top("Search: -files, as stored") +
                "\x1b[2;1HNo board matches the search.\r\n" + kAskLast + "1" + kAskLast + "x" +
                kAskLast + "0");
}

TEST_F(SearchAndViewTest, MatchesArePagedAndNumberedAsShownInEitherOrder) {
  // 90 boards, "B90" first; the odd ones have doors, so 45 match "+doors".
  std::vector<std::string> listings;
  for (int n = 90; n >= 1; --n) {
    // The zero padding makes order by name the same as order by number, so names() can describe
    // both orders with a step up or down.
    const std::string name = "B" + std::string(n < 10 ? "0" : "") + std::to_string(n);
    listings.push_back(Listing(name, "Portland", n % 2 == 1 ? "YNNNN" : "NNNNN"));
  }
  AnnLists(listings);
  auto names = [](int from, int down, int count) {
    std::vector<std::string> out;
    for (int n = from, i = 0; i < count; n += down, ++i) {
      out.push_back("B" + std::string(n < 10 ? "0" : "") + std::to_string(n));
    }
    return out;
  };
  // The 45 matches fill one page of 40 and one of 5. As stored, page two holds B09, B07, B05, B03
  // and B01, so "3" opens B05; by name it holds B81 to B89, so "3" opens B85. Numbers therefore
  // count slots on the page shown, not places in the full list.
  const struct {
    const char* name;
    std::string keys;  // after the search
    std::string shown;
    std::string picked;
  } rows[] = {
      {"as stored", "\r3\r",
       kStart + Top("Search: +doors, as stored") + Names(names(89, -2, 40)) + kAskPage + kClear +
           Top("Search: +doors, as stored") + Names(names(9, -2, 5)) + kAskLast + "3",
       "B05"},
      {"by name", "O\r\r3\r",
       kStart + Top("Search: +doors, by name") + Names(names(1, 2, 40)) + kAskPage + kClear +
           Top("Search: +doors, by name") + Names(names(81, 2, 5)) + kAskLast + "3",
       "B85"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    platform.serial.clear();
    // The last Enter answers the "Press <ENTER>" line under the chosen board, after which the view
    // returns. The second row expects the full list again at the start, so a search must not carry
    // over from one call to the next.
    platform.serialInput = "/\r+doors\r" + row.keys + "\r";
    ViewListings(platform, context, config, working);
    std::string expected = kStart + Top("Every board, as stored") + Names(names(90, -1, 40)) +
                           kAskPage + "/" + kAskSearch + "+doors";
    // "O" can only be pressed once the search result is on screen, so this row first sees page one
    // of the matches in stored order.
    if (std::string(row.name) == "by name") {
      expected += kStart + Top("Search: +doors, as stored") + Names(names(89, -2, 40)) + kAskPage +
                  "O";
    }
    EXPECT_EQ(platform.serial, expected + row.shown + Shown(row.picked, "Portland", "YNNNN"));
    EXPECT_EQ(platform.serialInput, "");
    EXPECT_EQ(working.boardName, row.picked);
  }
}

TEST_F(SearchAndViewTest, ByNameIsWithCaseAsideThenAsStored) {
  // "Alpha" and "alpha" are equal with case aside and come out in the order they are stored, while
  // "beta" moves from first place to third.
  AnnLists({Listing("beta", "", "NNNNN"), Listing("Alpha", "", "NNNNN"),
            Listing("gamma", "", "NNNNN"), Listing("alpha", "", "NNNNN")});
  platform.serialInput = "o\r0\r";
  ViewListings(platform, context, config, working);
  EXPECT_EQ(platform.serial, kStart + Top("Every board, as stored") +
                                 Names({"beta", "Alpha", "gamma", "alpha"}) + kAskLast + "o" +
                                 kStart + Top("Every board, by name") +
                                 Names({"Alpha", "alpha", "beta", "gamma"}) + kAskLast + "0");
}

TEST_F(SearchAndViewTest, DateOrdersPutTheNewestFirstAndTheUndatedLast) {
  // The two dates are crossed so that the orders can't be confused: New has the latest change, Old
  // the latest answer. Undated and Mid both lack an answer date and so follow in stored order. The
  // fourth "o" comes round to the stored order again.
  AnnLists({Listing("Old", "", "NNNNN") + "\x1a" "Updated: 2025-06-01\r\nAnswered: 2026-12-31\r\n",
            Listing("Undated", "", "NNNNN"),
            Listing("New", "", "NNNNN") + "\x1a" "Updated: 2026-12-01\r\nAnswered: 2026-01-01\r\n",
            Listing("Mid", "", "NNNNN") + "\x1a" "Updated: 2026-03-01\r\n"});
  platform.serialInput = "o\ro\ro\ro\r0\r";
  ViewListings(platform, context, config, working);
  const std::string stored = Names({"Old", "Undated", "New", "Mid"});
  EXPECT_EQ(platform.serial,
            kStart + Top("Every board, as stored") + stored + kAskLast + "o" + kStart +
                Top("Every board, by name") + Names({"Mid", "New", "Old", "Undated"}) + kAskLast +
                "o" + kStart + Top("Every board, by last change") +
                Names({"New", "Mid", "Old", "Undated"}) + kAskLast + "o" + kStart +
                Top("Every board, by last answer") + Names({"Old", "New", "Undated", "Mid"}) +
                kAskLast + "o" + kStart + Top("Every board, as stored") + stored + kAskLast + "0");
}

TEST_F(SearchAndViewTest, BoardsSilentForTheDaysGivenAreHiddenInEveryOrder) {
  // The date is fixed because the limit is counted back from today: on 2027-01-02, Dead has been
  // silent for exactly 30 days and is hidden, while Quiet, at 29 days, still shows.
  const ScopedToday today("2027-01-02");
  WriteFile("Dialbook.ini", "[view]\nsearch = yes\n[verify]\nhide_silent_days = 30\n");
  // "\x1a" stands as a literal of its own because a hex escape takes in every hex digit after it,
  // and the C of "Checked" or the A of "Answered" would become part of it.
  AnnLists({Listing("Dead", "", "NNNNN") + "\x1a" "Checked: 2027-01-01\r\nSilent: 2026-12-03\r\n",
            Listing("Quiet", "", "NNNNN") + "\x1a" "Checked: 2027-01-01\r\nSilent: 2026-12-04\r\n",
            Listing("Alive", "", "NNNNN") + "\x1a" "Answered: 2027-01-01\r\n"});
  // After "o" the slots follow the new order, so "2" opens Quiet, although slot 2 was Alive on the
  // first screen.
  platform.serialInput = "o\r2\r\r";
  ViewListings(platform, context, config, working);
  EXPECT_EQ(platform.serial,
            kStart + Top("Every board, as stored") + Names({"Quiet", "Alive"}) + kAskLast + "o" +
                kStart + Top("Every board, by name") + Names({"Alive", "Quiet"}) + kAskLast + "2" +
                kClear + "[header]\r\n" + kRule +
                "BBS Name: Quiet                          Location: \r\n"
                "Sysop   : Sysop of Quiet                 Hours   : 24 hours\r\n"
                "Tel No  : (503) 555-0199                 Modem   : V.34\r\n"
                "\x1b[1;31;40;5m" + std::string(50, ' ') + "\x1b[0m\r\n"
                "\x1b[1;33;40mDescription 1: About Quiet\r\n"
                "Description 2: More\r\n"
                "Checked : silent since 2026-12-04\r\n" +
                kRule + "Press  <ENTER>  To Continue...\r\n");
}

TEST_F(SearchAndViewTest, WithoutArtTheQuestionsStandAloneAndAsciiCallersGetTheTextArt) {
  AnnLists({Listing("Rose City", "Portland, OR", "YYNNY")});
  // With View.ans gone, the first call finds only View.asc and draws no art for an ANSI caller:
  // the text art is no fallback. The second call, with ansiGraphics off, does show it, and still
  // sends the cursor and colour codes.
  std::remove("View.ans");
  WriteFile("View.asc", "[plain art]\r\n");
  platform.serialInput = "0\r0\r";
  ViewListings(platform, context, config, working);
  context.ansiGraphics = false;
  ViewListings(platform, context, config, working);
  const std::string names = Names({"Rose City"});
  EXPECT_EQ(platform.serial,
            kStart + "\x1b[1;1HEvery board, as stored" + names + kAskLast + "0" + kStart +
                "\x1b[1;1HEvery board, as stored\x1b[23;1H[plain art]\r\n\x1b[1;33;40m" + names +
                kAskLast + "0");
}

TEST_F(SearchAndViewTest, WithoutTheSettingViewIsAsItWas) {
  AnnLists({Listing("Rose City", "Portland, OR", "YYNNY"),
            Listing("Night Owl", "Portland, ME", "NYNNY")});
  // With search off, "/", "S" and "O" are unknown answers that only repeat the question. "2" then
  // opens Night Owl and the last Enter leaves its screen.
  const std::string keys = "/\rS\rO\r2\r\r";
  std::string without;
  // No file, an explicit "no" and a section with a slightly different name must all give the same
  // stream. The first pass sets the text the others are compared with.
  for (const char* ini : {"", "[view]\nsearch = no\n", "[views]\nsearch = yes\n"}) {
    SCOPED_TRACE(ini);
    if (*ini == '\0') {
      std::remove("Dialbook.ini");
    } else {
      WriteFile("Dialbook.ini", ini);
    }
    platform.serial.clear();
    platform.serialInput = keys;
    ViewListings(platform, context, config, working);
    if (without.empty()) without = platform.serial;
    EXPECT_EQ(platform.serial, without);
  }
  // Checks that shared stream against the plain view itself: no heading or art, and names starting
  // on row 1 instead of row 2.
  EXPECT_EQ(without, kStart + "\x1b[1;1H 1. Rose City\r\n\x1b[2;1H 2. Night Owl\r\n" + kAskLast +
                         "/" + kAskLast + "S" + kAskLast + "O" + kAskLast + "2" +
                         Shown("Night Owl", "Portland, ME", "NYNNY"));
}

}  // namespace
}  // namespace dialbook
