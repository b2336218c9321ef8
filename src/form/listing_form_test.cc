/*
 * Runs the form against a fake platform with scripted keys and compares, byte for byte, what
 * reaches the caller's line, the console and the local screen, and what is left in the record. A
 * table row names an item, a mode, the keys and the expected pieces of output; CheckRows turns it
 * into a starting and a wanted record, and CheckBothModes plays it once remotely and once locally.
 * The per-item rows serve twice: singly for EditItem, and joined into one long run per mode for
 * ShowForm, so their order and their common start from Sample() matter. The address screen has a
 * table of its own at the end, played remotely only.
 */
#include "form/listing_form.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "doorio/testing/fake_platform.h"

namespace dialbook {
namespace {

// In these colour sequences 1 is bold, 30 to 37 pick the text colour and 40 to 47 the background,
// so bold black (1;30) shows as dark grey.
const std::string kGreen = "\x1b[1;32;40m";
const std::string kGrey = "\x1b[1;30;40m";
const std::string kYellow = "\x1b[1;33;40m";
// Flags are painted on blue (44) instead of black (40). That is why each flag row below ends with
// kYellow: it puts the black background back for whatever is printed next.
const std::string kFlagGreen = "\x1b[1;32;44m";
const std::string kFlagYellow = "\x1b[1;33;44m";

// An input field is shown as one dot for each character it accepts, so the count in a row is also
// the item's length limit: with Dots(30), the thirtieth character ends the answer without Enter.
std::string Dots(int n) { return std::string(n, '.'); }
std::string Spaces(int n) { return std::string(n, ' '); }

// What the caller's line carries, in order: the form's own output (also on
// the console) and the echo of typed keys (the caller's side only).
struct Piece {
  // Decides the channel in the checks: output goes to the console in both modes, while echo goes
  // to the local screen or, for a remote caller, only into the serial line.
  bool echo;
  std::string bytes;
};
Piece Out(std::string bytes) { return {false, std::move(bytes)}; }
Piece Echo(std::string bytes) { return {true, std::move(bytes)}; }

// The expected bytes in the tables quote these values, so a change here must be repeated in the
// Display and Change rows. The flags alternate Y, N, Y, N, Y, so that two neighbours swapped by
// mistake would show up.
ListingRecord Sample() {
  ListingRecord record;
  record.boardName = "Night Owl BBS";
  record.sysopName = "Ann Lee";
  record.areaCode = "555";
  // Splits at the dash into the prefix 123 and the suffix 4567, the two parts that the Change rows
  // keep or replace separately.
  record.phoneNumber = "123-4567";
  record.hours = "24 hours";
  record.location = "Dayton, OH";
  record.modemInfo = "28800 V.34";
  record.hasDoors = 'Y';
  record.hasFiles = 'N';
  record.hasCdRom = 'Y';
  record.hasFidoNet = 'N';
  record.isFree = 'Y';
  record.description1 = "Files, doors, echoes";
  record.description2 = "Since 1989";
  return record;
}

// Joins items 1 to 8 into one string, so that a single comparison covers them all and a failure
// prints both records whole. The flags are appended as characters, not added up as numbers,
// because the left operand is already a string at each plus sign. The address values are not part
// of it; the ShowAddressForm test compares those itself.
std::string Dump(const ListingRecord& r) {
  return r.boardName + "|" + r.sysopName + "|" + r.areaCode + "|" + r.phoneNumber + "|" +
         r.hours + "|" + r.location + "|" + r.modemInfo + "|" + r.hasDoors + r.hasFiles +
         r.hasCdRom + r.hasFidoNet + r.isFree + "|" + r.description1 + "|" + r.description2;
}

using Change = std::function<void(ListingRecord&)>;

// Rows are filled by position, so a new field belongs at the end with a default, as `before` has.
// A `{}` in the place of `after` makes an empty function, which CheckRows skips.
struct Row {
  const char* name;
  int key;
  FieldMode mode;
  std::string keys;
  std::vector<Piece> expected;
  Change after;           // the record's changes; none when empty
  // Applied to the wanted record as well as to the start, so a row with only this change expects
  // the altered record to come through untouched.
  Change before = nullptr;  // the starting record's differences from Sample()
};

struct Outcome {
  std::string console;
  std::string echo;  // serial echo remotely, screen locally
};

// Sorts the pieces by channel, keeping the order within each but losing the order between them:
// Out("a"), Echo("b"), Out("c") gives the console "ac" and the echo "b". Only Interleaved checks
// how the two mix.
Outcome Expected(const std::vector<Piece>& pieces) {
  Outcome outcome;
  // The conditional yields one of the two strings itself, not a copy, so the append lands in the
  // outcome.
  for (const Piece& piece : pieces) (piece.echo ? outcome.echo : outcome.console) += piece.bytes;
  return outcome;
}

// The caller's line interleaves the output and the echo.
std::string Interleaved(const std::vector<Piece>& pieces) {
  // The flag is ignored here: Out("a"), Echo("b"), Out("c") gives "abc", the order in which a
  // remote caller sees them.
  std::string serial;
  for (const Piece& piece : pieces) serial += piece.bytes;
  return serial;
}

// The two fields must agree: local mode goes with port 0, a remote caller with a port above 0.
DoorContext Context(bool local) {
  DoorContext context;
  context.localMode = local;
  context.commPort = local ? 0 : 2;
  return context;
}

// Runs `run` with `keys` typed by a remote caller and by the local sysop and
// checks every channel and the record.
void CheckBothModes(const std::string& keys, const std::vector<Piece>& expected,
                    const ListingRecord& start, const ListingRecord& wanted,
                    const std::function<void(Platform&, const DoorContext&, ListingRecord&)>& run) {
  for (const bool local : {false, true}) {
    SCOPED_TRACE(local ? "local" : "remote");
    // A fresh platform for each pass, because the keys are used up and the output piles up. The
    // keys are then put only into the input that the mode reads: the keyboard locally, the serial
    // line remotely.
    FakePlatform platform;
    (local ? platform.keyboardKeys : platform.serialInput) = keys;
    // The form edits the record in place, so each pass works on its own copy; otherwise the local
    // pass would start from the remote pass's answers.
    ListingRecord record = start;
    run(platform, Context(local), record);
    const Outcome outcome = Expected(expected);
    EXPECT_EQ(platform.console, outcome.console);
    // In local mode the serial line must stay silent, even though the console shows the same
    // output as in the remote pass.
    EXPECT_EQ(platform.serial, local ? "" : Interleaved(expected));
    EXPECT_EQ(platform.screen, local ? outcome.echo : "");
    // Leftover keys mean that the form asked for fewer answers than the row supposes, which the
    // output alone might not make plain.
    EXPECT_EQ(local ? platform.keyboardKeys : platform.serialInput, "");
    EXPECT_EQ(Dump(record), Dump(wanted));
  }
}

void CheckRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ListingRecord start = Sample();
    // The order matters: `before` alters the start first, then the start is copied, and only then
    // does `after` alter the copy. A row that starts from "12-34-56" and ends with "12-9" thus
    // differs from its start in that one value alone.
    if (row.before) row.before(start);
    ListingRecord wanted = start;
    if (row.after) row.after(wanted);
    CheckBothModes(row.keys, row.expected, start, wanted,
                   [&](Platform& platform, const DoorContext& context, ListingRecord& record) {
                     EditItem(platform, context, record, row.key, row.mode);
                   });
  }
}

// Every item in every mode, from the sample record; within one mode the rows
// run 1 to 8, so together they are also the whole form.
const std::vector<Row>& ItemRows() {
  // Built on the first call and then shared by both tests that use it. The functions in the rows
  // capture nothing, so they stay valid for as long as the table does.
  static const std::vector<Row> rows = {
      {"display 1", 1, FieldMode::Display, "", {Out("\x1b[2;14H" + kGreen + "Night Owl BBS")}, {}},
      {"display 2", 2, FieldMode::Display, "", {Out("\x1b[3;18H" + kGreen + "Ann Lee")}, {}},
      {"display 3", 3, FieldMode::Display, "",
       {Out("\x1b[4;15H" + kGreen + "(555\x1b[4;19H)\x1b[5;14H" "123-4567")}, {}},
      {"display 4", 4, FieldMode::Display, "", {Out("\x1b[6;11H" + kGreen + "24 hours")}, {}},
      {"display 5", 5, FieldMode::Display, "", {Out("\x1b[7;14H" + kGreen + "Dayton, OH")}, {}},
      {"display 6", 6, FieldMode::Display, "", {Out("\x1b[8;15H" + kGreen + "28800 V.34")}, {}},
      {"display 7", 7, FieldMode::Display, "",
       {Out("\x1b[9;10H" + kFlagGreen +
            "Y\x1b[9;18HN\x1b[9;33HY\x1b[9;43HN\x1b[9;51HY" + kYellow)},
       {}},
      {"display 8", 8, FieldMode::Display, "",
       {Out("\x1b[10;19H" + kGreen + "Files, doors, echoes\x1b[11;19HSince 1989")}, {}},

      {"enter 1", 1, FieldMode::Enter, "Owl's Nest\r",
       {Out("\x1b[2;12H" + kGreen + kGreen + Dots(30) + "\x1b[2;12H"), Echo("Owl's Nest"),
        Out("\x1b[2;12H" + kGrey + Spaces(41) + "\x1b[2;12H" + kYellow + "Owl's Nest")},
       [](ListingRecord& r) { r.boardName = "Owl's Nest"; }},
      {"enter 2", 2, FieldMode::Enter, "Bo Ray\r",
       {Out("\x1b[3;16H" + kGreen + kGreen + Dots(28) + "\x1b[3;16H"), Echo("Bo Ray"),
        Out("\x1b[3;16H" + kGrey + Spaces(28) + "\x1b[3;16H" + kYellow + "Bo Ray")},
       [](ListingRecord& r) { r.sysopName = "Bo Ray"; }},
      {"enter 3, each part full without Enter", 3, FieldMode::Enter, "6145551212",
       {Out("\x1b[4;13H" + kGreen + kYellow + "(...\x1b[4;14H"), Echo("614"),
        Out("\x1b[4;13H" + kGrey + Spaces(4) + "\x1b[4;13H" + kYellow +
            "(614\x1b[4;17H)\x1b[5;12H" + kGreen + Dots(8) + "\x1b[5;12H"),
        Echo("555"), Out("-"), Echo("1212"),
        Out("\x1b[5;12H" + kGrey + Spaces(8) + "\x1b[5;12H" + kYellow + "555-1212")},
       [](ListingRecord& r) {
         // Ten digits and no Enter: 614 fills the area code, 555 the prefix and 1212 the suffix,
         // and each part ends at its full length. The dash between 555 and 1212 is an Out piece
         // because the form sends it; the caller never types it.
         r.areaCode = "614";
         r.phoneNumber = "555-1212";
       }},
      {"enter 4", 4, FieldMode::Enter, "6pm-6am\r",
       {Out("\x1b[6;9H" + kGreen + kGreen + Dots(18) + "\x1b[6;9H"), Echo("6pm-6am"),
        Out("\x1b[6;9H" + kGrey + Spaces(18) + "\x1b[6;9H" + kYellow + "6pm-6am")},
       [](ListingRecord& r) { r.hours = "6pm-6am"; }},
      {"enter 5", 5, FieldMode::Enter, "Columbus, OH\r",
       {Out("\x1b[7;12H" + kGreen + kGreen + Dots(30) + "\x1b[7;12H"), Echo("Columbus, OH"),
        Out("\x1b[7;12H" + kGrey + Spaces(37) + "\x1b[7;12H" + kYellow + "Columbus, OH")},
       [](ListingRecord& r) { r.location = "Columbus, OH"; }},
      {"enter 6", 6, FieldMode::Enter, "14400\r",
       {Out("\x1b[8;13H" + kGreen + kGreen + Dots(14) + "\x1b[8;13H"), Echo("14400"),
        Out("\x1b[8;13H" + kGrey + Spaces(14) + "\x1b[8;13H" + kYellow + "14400")},
       [](ListingRecord& r) { r.modemInfo = "14400"; }},
      {"enter 7, answered y, x 5 N, Enter n, Y, 0 y", 7, FieldMode::Enter, "yx5N\rnY0y",
       {Out("\x1b[9;8H" + kFlagGreen +
            kFlagGreen + " \x1b[9;8H" "\x1b[9;8H" + kFlagYellow + "Y\x1b[9;16H" +
            kFlagGreen + " \x1b[9;16H" "\x1b[9;16H\x1b[9;16H\x1b[9;16H" + kFlagYellow +
            "N\x1b[9;31H" +
            kFlagGreen + " \x1b[9;31H" "\x1b[9;31H\x1b[9;31H" + kFlagYellow + "N\x1b[9;41H" +
            kFlagGreen + " \x1b[9;41H" "\x1b[9;41H" + kFlagYellow + "Y\x1b[9;49H" +
            kFlagGreen + " \x1b[9;49H" "\x1b[9;49H\x1b[9;49H" + kFlagYellow + "Y" +
            kYellow)},
       [](ListingRecord& r) {
         // Each key read sends the cursor back to the cell once, whether it is accepted or not: x,
         // 5 and N give three cursor sequences at column 16, Enter and n give two at column 31.
         // Only y and n in either case end the question, and they are stored as capitals. There is
         // no Echo piece, since the form itself paints the answer as output.
         r.hasDoors = 'Y';
         r.hasFiles = 'N';
         r.hasCdRom = 'N';
         r.hasFidoNet = 'Y';
         r.isFree = 'Y';
       }},
      {"enter 8", 8, FieldMode::Enter, "Big file base\rOpen to all\r",
       {Out("\x1b[10;17H" + kGreen + kGreen + Dots(47) + "\x1b[10;17H"), Echo("Big file base"),
        Out("\x1b[10;17H" + kGrey + Spaces(47) + "\x1b[10;17H" + kYellow + "Big file base" +
            "\x1b[11;17H" + kGreen + Dots(47) + "\x1b[11;17H"),
        Echo("Open to all"),
        Out("\x1b[11;17H" + kGrey + Spaces(47) + "\x1b[11;17H" + kYellow + "Open to all")},
       [](ListingRecord& r) {
         // The two lines are separate questions: the first is wiped and repainted in yellow before
         // the dots of the second appear, so the expected output has one Out piece spanning both.
         r.description1 = "Big file base";
         r.description2 = "Open to all";
       }},

      {"change 1, Enter keeps", 1, FieldMode::Change, "\r",
       {Out("\x1b[2;14H" + kGreen + kGreen + Dots(30) + "\x1b[2;14H" "\x1b[2;14H" + kGrey +
            Spaces(41) + "\x1b[2;14H" + kYellow + "Night Owl BBS")},
       {}},
      {"change 2", 2, FieldMode::Change, "Ann Lee-Smith\r",
       {Out("\x1b[3;18H" + kGreen + kGreen + Dots(28) + "\x1b[3;18H"), Echo("Ann Lee-Smith"),
        Out("\x1b[3;18H" + kGrey + Spaces(28) + "\x1b[3;18H" + kYellow + "Ann Lee-Smith")},
       [](ListingRecord& r) { r.sysopName = "Ann Lee-Smith"; }},
      {"change 3, area and prefix kept, suffix full", 3, FieldMode::Change, "\r\r9999",
       {Out("\x1b[4;15H" + kGreen + kGreen + "(...\x1b[4;16H" "\x1b[4;15H" + kGrey + Spaces(4) +
            "\x1b[4;15H" + kYellow + "(555\x1b[4;19H)\x1b[5;14H" + kGreen + Dots(8) +
            "\x1b[5;14H-"),
        Echo("9999"),
        Out("\x1b[5;14H" + kGrey + Spaces(8) + "\x1b[5;14H" + kYellow + "123-9999")},
       [](ListingRecord& r) { r.phoneNumber = "123-9999"; }},
      {"change 4, Enter keeps", 4, FieldMode::Change, "\r",
       {Out("\x1b[6;11H" + kGreen + kGreen + Dots(18) + "\x1b[6;11H" "\x1b[6;11H" + kGrey +
            Spaces(18) + "\x1b[6;11H" + kYellow + "24 hours")},
       {}},
      {"change 5", 5, FieldMode::Change, "Xenia, OH\r",
       {Out("\x1b[7;14H" + kGreen + kGreen + Dots(30) + "\x1b[7;14H"), Echo("Xenia, OH"),
        Out("\x1b[7;14H" + kGrey + Spaces(37) + "\x1b[7;14H" + kYellow + "Xenia, OH")},
       [](ListingRecord& r) { r.location = "Xenia, OH"; }},
      {"change 6, Enter keeps", 6, FieldMode::Change, "\r",
       {Out("\x1b[8;15H" + kGreen + kGreen + Dots(14) + "\x1b[8;15H" "\x1b[8;15H" + kGrey +
            Spaces(14) + "\x1b[8;15H" + kYellow + "28800 V.34")},
       {}},
      {"change 7, answered n, Y, y, Enter N, 1 n", 7, FieldMode::Change, "nYy\rN1n",
       {Out("\x1b[9;10H" + kFlagGreen +
            kFlagGreen + " \x1b[9;10HY\x1b[9;10H" "\x1b[9;10H" + kFlagYellow + "N\x1b[9;18H" +
            kFlagGreen + " \x1b[9;18HN\x1b[9;18H" "\x1b[9;18H" + kFlagYellow + "Y\x1b[9;33H" +
            kFlagGreen + " \x1b[9;33HY\x1b[9;33H" "\x1b[9;33H" + kFlagYellow + "Y\x1b[9;43H" +
            kFlagGreen + " \x1b[9;43HN\x1b[9;43H" "\x1b[9;43H\x1b[9;43H" + kFlagYellow +
            "N\x1b[9;51H" +
            kFlagGreen + " \x1b[9;51HY\x1b[9;51H" "\x1b[9;51H\x1b[9;51H" + kFlagYellow + "N" +
            kYellow)},
       [](ListingRecord& r) {
         // While a flag is being asked for, Change shows its old value in the cell, but unlike a
         // text item it is not kept by Enter: the fourth flag gets Enter and then N, seen as two
         // cursor sequences at column 43. The fifth gets 1 and then n in the same way.
         r.hasDoors = 'N';
         r.hasFiles = 'Y';
         r.hasCdRom = 'Y';
         r.hasFidoNet = 'N';
         r.isFree = 'N';
       }},
      {"change 8, first kept", 8, FieldMode::Change, "\rStill going\r",
       {Out("\x1b[10;19H" + kGreen + kGreen + Dots(47) + "\x1b[10;19H" "\x1b[10;19H" + kGrey +
            Spaces(47) + "\x1b[10;19H" + kYellow + "Files, doors, echoes" "\x1b[11;19H" +
            kGreen + Dots(47) + "\x1b[11;19H"),
        Echo("Still going"),
        Out("\x1b[11;19H" + kGrey + Spaces(47) + "\x1b[11;19H" + kYellow + "Still going")},
       [](ListingRecord& r) { r.description2 = "Still going"; }},
  };
  return rows;
}

TEST(EditItem, EveryItemInEveryMode) { CheckRows(ItemRows()); }

TEST(EditItem, Cases) {
  // The output of a telephone change is cut into three stretches at the places where echoed keys
  // can fall. This first one opens the area code; Change paints its "(..." in green, where Enter
  // uses yellow.
  const std::string kPhoneStart = "\x1b[4;15H" + kGreen + kGreen + "(...\x1b[4;16H";
  // Runs from the wiped and repainted area code, which stays 555 in the rows that use it, to the
  // eight dots of the number with the cursor on the first of them.
  const std::string kPhoneMiddle = "\x1b[4;15H" + kGrey + Spaces(4) + "\x1b[4;15H" + kYellow +
                                   "(555\x1b[4;19H)\x1b[5;14H" + kGreen + Dots(8) + "\x1b[5;14H";
  // Wipes the number and sets yellow; each row adds the number it expects to see painted.
  const std::string kPhoneEnd = "\x1b[5;14H" + kGrey + Spaces(8) + "\x1b[5;14H" + kYellow;
  // The telephone rows pin down how a number is split and joined. The first dash divides it, so
  // "12-34-56" gives 12 and 34-56: answering 9 for the suffix leaves "12-9", and two empty answers
  // put the whole back. Without a dash everything is prefix, so "5551234" becomes "5551234-", just
  // 8 characters. With a typed suffix of 1 that would be 9 characters, so the kept prefix is cut
  // to 555 and the result is "555-1".
  CheckRows({
      {"enter, empty answer leaves the value empty", 1, FieldMode::Enter, "\r",
       {Out("\x1b[2;12H" + kGreen + kGreen + Dots(30) + "\x1b[2;12H" "\x1b[2;12H" + kGrey +
            Spaces(41) + "\x1b[2;12H" + kYellow)},
       [](ListingRecord& r) { r.boardName = ""; }},
      {"enter, full name returns without Enter", 1, FieldMode::Enter,
       "Thirty characters of board nam",
       {Out("\x1b[2;12H" + kGreen + kGreen + Dots(30) + "\x1b[2;12H"),
        Echo("Thirty characters of board nam"),
        Out("\x1b[2;12H" + kGrey + Spaces(41) + "\x1b[2;12H" + kYellow +
            "Thirty characters of board nam")},
       [](ListingRecord& r) { r.boardName = "Thirty characters of board nam"; }},
      {"enter, rubbed-out character shows a dot again", 6, FieldMode::Enter, "ab\bc\r",
       {Out("\x1b[8;13H" + kGreen + kGreen + Dots(14) + "\x1b[8;13H"), Echo("ab\b.\bc"),
        Out("\x1b[8;13H" + kGrey + Spaces(14) + "\x1b[8;13H" + kYellow + "ac")},
       [](ListingRecord& r) { r.modemInfo = "ac"; }},
      {"enter, empty telephone is a lone dash", 3, FieldMode::Enter, "\r\r\r",
       {Out("\x1b[4;13H" + kGreen + kYellow + "(...\x1b[4;14H" "\x1b[4;13H" + kGrey +
            Spaces(4) + "\x1b[4;13H" + kYellow + "(\x1b[4;17H)\x1b[5;12H" + kGreen + Dots(8) +
            "\x1b[5;12H-\x1b[5;12H" + kGrey + Spaces(8) + "\x1b[5;12H" + kYellow + "-")},
       [](ListingRecord& r) {
         // The dash is added between the two parts even when both are empty, so the stored number
         // is "-" and not an empty string.
         r.areaCode = "";
         r.phoneNumber = "-";
       }},
      {"change, new prefix keeps the suffix", 3, FieldMode::Change, "\r777\r",
       {Out(kPhoneStart + kPhoneMiddle), Echo("777"), Out("-" + kPhoneEnd + "777-4567")},
       [](ListingRecord& r) { r.phoneNumber = "777-4567"; }},
      {"change, no dash: the whole number is the prefix", 3, FieldMode::Change, "\r\r\r",
       {Out(kPhoneStart + kPhoneMiddle + "-" + kPhoneEnd + "5551234-")},
       [](ListingRecord& r) { r.phoneNumber = "5551234-"; },
       [](ListingRecord& r) { r.phoneNumber = "5551234"; }},
      {"change, split at the first dash", 3, FieldMode::Change, "\r\r9\r",
       {Out(kPhoneStart + kPhoneMiddle + "-"), Echo("9"), Out(kPhoneEnd + "12-9")},
       [](ListingRecord& r) { r.phoneNumber = "12-9"; },
       [](ListingRecord& r) { r.phoneNumber = "12-34-56"; }},
      {"change, two dashes kept whole", 3, FieldMode::Change, "\r\r\r",
       {Out(kPhoneStart + kPhoneMiddle + "-" + kPhoneEnd + "12-34-56")},
       {},
       [](ListingRecord& r) { r.phoneNumber = "12-34-56"; }},
      {"change, a prefix typed with a dash keeps the number within its 8", 3, FieldMode::Change,
       "\r777\r",
       {Out(kPhoneStart + kPhoneMiddle), Echo("777"), Out("-" + kPhoneEnd + "777-4567")},
       [](ListingRecord& r) { r.phoneNumber = "777-4567"; },
       [](ListingRecord& r) { r.phoneNumber = "12--4567"; }},
      {"change, a number no split fits keeps what fits of the kept part", 3, FieldMode::Change,
       "\r\r1\r",
       {Out(kPhoneStart + kPhoneMiddle + "-"), Echo("1"), Out(kPhoneEnd + "555-1")},
       [](ListingRecord& r) { r.phoneNumber = "555-1"; },
       [](ListingRecord& r) { r.phoneNumber = "5551234"; }},
      {"change, empty number gives a lone dash", 3, FieldMode::Change, "\r\r\r",
       {Out(kPhoneStart + kPhoneMiddle + "-" + kPhoneEnd + "-")},
       [](ListingRecord& r) { r.phoneNumber = "-"; },
       [](ListingRecord& r) { r.phoneNumber = ""; }},
      {"display, flags holding CR are sent as CR", 7, FieldMode::Display, "",
       {Out("\x1b[9;10H" + kFlagGreen +
            "\r\x1b[9;18HY\x1b[9;33H\r\x1b[9;43H\r\x1b[9;51H\r" + kYellow)},
       {},
       [](ListingRecord& r) {
         // A carriage return in a flag goes out as it is, and the record keeps it, since the row
         // expects no change. Each flag is preceded by its own full cursor position, so the jump
         // to the line start does not shift the next one.
         r.hasDoors = r.hasCdRom = r.hasFidoNet = r.isFree = '\r';
         r.hasFiles = 'Y';
       }},
      {"change, a CR flag is shown as CR before the answer", 7, FieldMode::Change, "yNnYy",
       {Out("\x1b[9;10H" + kFlagGreen +
            kFlagGreen + " \x1b[9;10H\r\x1b[9;10H\x1b[9;10H" + kFlagYellow + "Y\x1b[9;18H" +
            kFlagGreen + " \x1b[9;18HN\x1b[9;18H\x1b[9;18H" + kFlagYellow + "N\x1b[9;33H" +
            kFlagGreen + " \x1b[9;33HY\x1b[9;33H\x1b[9;33H" + kFlagYellow + "N\x1b[9;43H" +
            kFlagGreen + " \x1b[9;43HN\x1b[9;43H\x1b[9;43H" + kFlagYellow + "Y\x1b[9;51H" +
            kFlagGreen + " \x1b[9;51HY\x1b[9;51H\x1b[9;51H" + kFlagYellow + "Y" + kYellow)},
       [](ListingRecord& r) {
         // The answers y, N, n, Y, y leave the second and fifth flags at their sample values N and
         // Y, so only three are listed. The first starts as a carriage return, set by the function
         // below.
         r.hasDoors = 'Y';
         r.hasCdRom = 'N';
         r.hasFidoNet = 'Y';
       },
       [](ListingRecord& r) { r.hasDoors = '\r'; }},
      {"key 0 does nothing", 0, FieldMode::Enter, "", {}, {}},
      {"key 9 does nothing", 9, FieldMode::Change, "", {}, {}},
  });
}

// Editing the telephone twice in one edit: the second split starts from the
// number the first one left in the record.
TEST(EditItem, TelephoneChangedTwiceSplitsTheNewNumber) {
  // The same three stretches as in the telephone rows of Cases, used here twice over because the
  // second edit repaints everything from the area code on.
  const std::string kStart = "\x1b[4;15H" + kGreen + kGreen + "(...\x1b[4;16H";
  const std::string kMiddle = "\x1b[4;15H" + kGrey + Spaces(4) + "\x1b[4;15H" + kYellow +
                              "(555\x1b[4;19H)\x1b[5;14H" + kGreen + Dots(8) + "\x1b[5;14H";
  const std::string kEnd = "\x1b[5;14H" + kGrey + Spaces(8) + "\x1b[5;14H" + kYellow;
  ListingRecord wanted = Sample();
  wanted.phoneNumber = "777-4567";
  // The first edit keeps the area code, types the prefix 777 and keeps the suffix; the second
  // answers all three parts with Enter. A split left over from before the first edit would bring
  // back 123, so the second 777-4567 is what proves the point.
  CheckBothModes("\r777\r" "\r\r\r",
                 {Out(kStart + kMiddle), Echo("777"), Out("-" + kEnd + "777-4567"),
                  Out(kStart + kMiddle + "-" + kEnd + "777-4567")},
                 Sample(), wanted,
                 [](Platform& platform, const DoorContext& context, ListingRecord& record) {
                   EditItem(platform, context, record, 3, FieldMode::Change);
                   EditItem(platform, context, record, 3, FieldMode::Change);
                 });
}

// A remote # is dropped before the flag question sees it: the expected output has one cursor
// sequence per answer, whereas a refused key such as x adds another. CheckBothModes is not used,
// because the case concerns the remote line alone.
TEST(EditItem, RemoteHashIsNeverAFlagKey) {
  FakePlatform platform;
  platform.serialInput = "#y#n#Y#N#y";
  ListingRecord record = Sample();
  EditItem(platform, Context(false), record, 7, FieldMode::Enter);
  const std::string expected =
      "\x1b[9;8H" + kFlagGreen +
      kFlagGreen + " \x1b[9;8H\x1b[9;8H" + kFlagYellow + "Y\x1b[9;16H" +
      kFlagGreen + " \x1b[9;16H\x1b[9;16H" + kFlagYellow + "N\x1b[9;31H" +
      kFlagGreen + " \x1b[9;31H\x1b[9;31H" + kFlagYellow + "Y\x1b[9;41H" +
      kFlagGreen + " \x1b[9;41H\x1b[9;41H" + kFlagYellow + "N\x1b[9;49H" +
      kFlagGreen + " \x1b[9;49H\x1b[9;49H" + kFlagYellow + "Y" + kYellow;
  EXPECT_EQ(platform.serial, expected);
  // Flag answers are painted as output and not echoed, so here the console and the caller's line
  // carry the very same bytes.
  EXPECT_EQ(platform.console, expected);
  // The empty string in front makes each plus append a character; without it the flags would be
  // added together as integers.
  EXPECT_EQ(std::string() + record.hasDoors + record.hasFiles + record.hasCdRom +
                record.hasFidoNet + record.isFree,
            "YNYNY");
}

// The whole form is the eight items in order, whatever the mode.
TEST(ShowForm, RunsTheItemsInOrder) {
  for (const FieldMode mode : {FieldMode::Display, FieldMode::Enter, FieldMode::Change}) {
    SCOPED_TRACE(static_cast<int>(mode));
    std::string keys;
    std::vector<Piece> expected;
    // Gathers the changes of every row of the mode. The rows were each written against Sample(),
    // yet they also hold in one run, because each item touches only its own values.
    ListingRecord wanted = Sample();
    int nextKey = 1;
    for (const Row& row : ItemRows()) {
      if (row.mode != mode) continue;
      // Guards the table itself: the joined output can match the form only if the rows of the mode
      // stand in the order 1 to 8. A row out of place stops the test here instead of producing a
      // long mismatch further down.
      ASSERT_EQ(row.key, nextKey++);
      keys += row.keys;
      expected.insert(expected.end(), row.expected.begin(), row.expected.end());
      if (row.after) row.after(wanted);
    }
    // One past the last item, so all eight rows were found; a missing row 8 would otherwise pass
    // the check inside the loop.
    ASSERT_EQ(nextKey, 9);
    CheckBothModes(keys, expected, Sample(), wanted,
                   [mode](Platform& platform, const DoorContext& context, ListingRecord& record) {
                     ShowForm(platform, context, record, mode);
                   });
  }
}

// Enter takes the column as given, while Display and Change add two: 13 becomes 15 and 17 becomes
// 19. The row is the same on both screens.
TEST(FieldPosition, AddScreenAndEditScreen) {
  EXPECT_EQ(FieldPosition(FieldMode::Enter, 4, 13), "\x1b[4;13H");
  EXPECT_EQ(FieldPosition(FieldMode::Display, 4, 13), "\x1b[4;15H");
  EXPECT_EQ(FieldPosition(FieldMode::Change, 11, 17), "\x1b[11;19H");
}

}  // namespace
}  // namespace dialbook

namespace dialbook {
namespace {

// The second screen, byte for byte: each item as the first screen's text
// items are painted; a refused value is told in the red message line,
// asked for again empty, and the line rubbed out.
TEST(ShowAddressForm, TheSecondScreenWithItsChecks) {
  const std::string red = "\x1b[1;31;40m";
  const std::string message = "\x1b[7;1H";
  // Goes to the start of the message row and overwrites it with 79 blanks. It is expected only
  // after a refused value has been replaced by an accepted one, not after each item.
  const std::string rubMessage = message + kGrey + Spaces(79);
  // Builds the whole exchange for one text item: dots, typed keys, wipe, and the value in yellow.
  // What was typed and what is painted are separate arguments because they differ when Change
  // keeps a value: an empty answer at the telnet item is followed by "old.example.org".
  const auto item = [](const std::string& at, int length, const std::string& typed,
                       const std::string& value) {
    return at + kGreen + kGreen + Dots(length) + at + typed + at + kGrey + Spaces(length) + at +
           kYellow + value;
  };
  // Hides the Row used above within this test. It holds plain strings instead of pieces, because
  // only the caller's line is compared and echo and output arrive there already mixed.
  struct Row {
    const char* name;
    FieldMode mode;
    std::string keys;
    std::string serial;
    std::string values;  // telnet|ssh|web|software
  };
  // In the refused case "bbs.example.org:0" is first painted like an accepted value; then come the
  // red message, yellow again, and the same item with fresh dots. The message is rubbed out only
  // after the second answer has passed, and before the SSH item starts. The three remaining Enters
  // leave the other items empty, which the checks allow.
  const Row rows[] = {
      {"Enter: every item typed", FieldMode::Enter,
       "bbs.example.org:2323\r[::1]\rhttps://bbs.example.org/\rMystic\r",
       item("\x1b[2;10H", 66, "bbs.example.org:2323", "bbs.example.org:2323") +
           item("\x1b[3;10H", 66, "[::1]", "[::1]") +
           item("\x1b[4;8H", 70, "https://bbs.example.org/", "https://bbs.example.org/") +
           item("\x1b[5;12H", 30, "Mystic", "Mystic"),
       "bbs.example.org:2323|[::1]|https://bbs.example.org/|Mystic"},
      {"Enter: a refused telnet is told and asked again", FieldMode::Enter,
       "bbs.example.org:0\rbbs.example.org\r\r\r\r",
       item("\x1b[2;10H", 66, "bbs.example.org:0", "bbs.example.org:0") + message + "      " + red +
           "telnet: port 0 is not from 1 to 65535" + kYellow +
           item("\x1b[2;10H", 66, "bbs.example.org", "bbs.example.org") + rubMessage +
           item("\x1b[3;10H", 66, "", "") + item("\x1b[4;8H", 70, "", "") +
           item("\x1b[5;12H", 30, "", ""),
       "bbs.example.org|||"},
      {"Change: an empty answer keeps each value", FieldMode::Change, "\r\r\r\r",
       item("\x1b[2;12H", 66, "", "old.example.org") + item("\x1b[3;12H", 66, "", "") +
           item("\x1b[4;10H", 70, "", "http://old.example.org/") + item("\x1b[5;14H", 30, "", "Old"),
       "old.example.org||http://old.example.org/|Old"},
      {"Display", FieldMode::Display, "",
       "\x1b[2;12H" + kGreen + "old.example.org" + "\x1b[3;12H" + kGreen + "\x1b[4;10H" + kGreen +
           "http://old.example.org/" + "\x1b[5;14H" + kGreen + "Old",
       "old.example.org||http://old.example.org/|Old"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakePlatform platform;
    // Set up by hand as a remote caller; this test has no local pass.
    DoorContext context;
    context.localMode = false;
    context.commPort = 1;
    platform.serialInput = row.keys;
    // The same old values are set for all modes: Enter has to empty them, Change to keep them and
    // Display to show them. SSH is left unset, so the Change and Display rows also cover an item
    // with no value, for which nothing follows the colour.
    ListingRecord record;
    record.telnet = "old.example.org";
    record.web = "http://old.example.org/";
    record.software = "Old";
    ShowAddressForm(platform, context, record, row.mode);
    EXPECT_EQ(platform.serial, row.serial);
    // Compares the stored values as well as the output, so that a refused value which was painted
    // but should not remain in the record is noticed.
    EXPECT_EQ(record.telnet + "|" + record.ssh + "|" + record.web + "|" + record.software, row.values);
    // Each answer must have been read, including the extra one that a refused value calls for.
    EXPECT_EQ(platform.serialInput, "");
  }
}

}  // namespace
}  // namespace dialbook
