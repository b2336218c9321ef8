/*
 * Checks how Dialbook.ini becomes settings and a list of outputs, which paths are refused as
 * outputs or bulletins, and what a pass of RewriteBulletins then leaves on disk. A test makes a
 * TempDir, writes the installation into it under relative names, and calls the loader or the pass;
 * so the TempDir has to come before the first WriteFile. InstallOne and Config supply the
 * one-listing installation that most expected texts are built on, and changing a byte of either
 * changes those texts. Results are read from the files written, from the problem lines returned,
 * and from what FakePlatform collected as screen and error reports.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "bulletins/door_files.h"
#include "bulletins/door_settings.h"
#include "bulletins/exports_config.h"
#include "bulletins/full_bulletin.h"
#include "bulletins/rewrite_bulletins.h"
#include "bulletins/short_bulletin.h"
#include "doorio/file_system.h"
#include "doorio/testing/end_code.h"
#include "doorio/testing/fake_platform.h"
#include "doorio/testing/fault_injection.h"
#include "doorio/testing/temp_dir.h"
#include "listings/listing_dates.h"

namespace dialbook {
namespace {

// The coloured rule of the caret-code bulletins: the code ^4, 71 bytes of 0xC4 (the horizontal
// line of CP437) and the line end.
const std::string kCaretRule = "^4" + std::string(71, '\xC4') + "\r\n";
// The same 71 bytes without colour or line end, because the ANSI copies put an escape sequence
// before it, the last rule of a copy has a reset after it, and the plain copies use it bare.
const std::string kLine71(71, '\xC4');

// Ann (record 57) with one listing whose fields hold code introducers.
void InstallOne() {
  // The two headers differ so that a test can tell which one an output took: the full bulletin and
  // ansi_full start with Header.Ans, text_full with Header.asc, and the short forms with neither.
  WriteFile("Header.Ans", "\x1b[1;33mANSI HEAD\r\n");
  WriteFile("Header.asc", "PLAIN HEAD \xC9\r\n");
  // Three lines for each owner (name, record, number of listings) and a closing line of tildes.
  // Record 57 with 1 listing leads to the file U57-1.BBS, so the count and the files present have
  // to be changed together.
  WriteFile("Users.Idx", "Ann\r\n57\r\n1\r\n~~~~\r\n");
  // Fourteen lines: board, sysop, area code, number, hours, location, modem, five flags (doors,
  // files, CD-ROM, FidoNet, free) and two descriptions. The fields hold |, @, % and ^ to show how
  // each output treats code introducers, <&> to show HTML escaping, and the byte 0x82, which is an
  // accented e in CP437 and has to come out as the two bytes C3 A9 in JSON and HTML.
  WriteFile("U57-1.BBS",
            "Pipe|07 @ALIAS@\r\nSy %UN\r\n212\r\n555-1234\r\n24h\r\nNYC ^5\r\nV.34\r\n"
            "Y\r\nN\r\nY\r\nN\r\nY\r\nD1 <&>\r\nD2 \x82\r\n");
}

// The settings are built in memory, so the tests that write a Dbk.cfg need it only as a file that
// exists; its text is not where these paths come from.
DoorConfig Config() {
  DoorConfig config;
  config.fullBulletinPath = "Full.Bbs";
  config.shortBulletinPath = "Short.Bbs";
  // The quotes are there to be escaped: \" in the JSON output, &quot; in the HTML title.
  config.hostBoardName = "Host \"BBS\"";
  return config;
}

// Flattens each output to "key=path", so that one comparison of vectors checks the keys, the paths
// and their order. The kind is not part of the text and so is not compared here.
std::vector<std::string> Paths(const ExportsConfig& exports) {
  std::vector<std::string> paths;
  for (const ExportTarget& target : exports.outputs) paths.push_back(target.key + "=" + target.path);
  return paths;
}

// Bad values do not stop the reading: each setting is judged alone, and one that is not sound
// falls back to its own default while its neighbours are kept.
TEST(LoadDoorSettings, SoundValuesAreTakenAndTheRestLeaveTheDefaults) {
  // The first row, with no file at all, gives the defaults: no search, 10 seconds, 32 connections,
  // 0 days, no private addresses. In the fourth row "on" and "1" count as yes, the second "search"
  // does not override the first, and 301, "x" and -1 each leave the default. The last row shows
  // that a key counts only in its own section: "search" under [exports] or [verify] leaves View's
  // setting alone.
  const struct {
    const char* ini;
    bool search;
    int timeout, connections, hideDays;
    bool allowPrivate;
  } rows[] = {
      {nullptr, false, 10, 32, 0, false},
      {"[exports]\njson = j\n", false, 10, 32, 0, false},
      {"[VIEW]\nSEARCH = Yes\n[verify]\ntimeout = 3\nconnections = 4\nhide_silent_days = 30\n"
       "allow_private = yes\n",
       true, 3, 4, 30, true},
      {"[view]\nsearch = on\nsearch = no\n[verify]\ntimeout = 301\nconnections = x\n"
       "hide_silent_days = -1\nallow_private = 1\n",
       true, 10, 32, 0, true},
      {"[exports]\nsearch = yes\n[verify]\nsearch = yes\n", false, 10, 32, 0, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.ini == nullptr ? "no Dialbook.ini" : row.ini);
    TempDir dir;
    // A null row writes no file, which is a different case from an empty one.
    if (row.ini != nullptr) WriteFile("Dialbook.ini", row.ini);
    const DoorSettings settings = LoadDoorSettings(PosixFiles());
    EXPECT_EQ(settings.view.search, row.search);
    EXPECT_EQ(settings.verify.timeoutSeconds, row.timeout);
    EXPECT_EQ(settings.verify.connections, row.connections);
    EXPECT_EQ(settings.verify.hideSilentDays, row.hideDays);
    EXPECT_EQ(settings.verify.allowPrivate, row.allowPrivate);
  }
}

TEST(LoadExports, ReadsTheKeysAndNamesEachProblemInOneLine) {
  // One text of Dialbook.ini with the outputs, problem lines and encoding it has to give. Outputs
  // are written as Paths() forms them.
  struct Row {
    const char* name;
    std::string ini;
    std::vector<std::string> outputs;
    std::vector<std::string> problems;
    bool utf8;
  };
  const Row rows[] = {
      {"every key, any case, comments and spaces",
       "; outputs\n[Exports]\nANSI_full = a.ans\nansi_short=b.ans\ntext_full = c.txt ; inline\n"
       "text_short = d.txt\ntext_encoding = UTF-8\nhtml = web.html\njson = list.json\n",
       {"ansi_full=a.ans", "ansi_short=b.ans", "text_full=c.txt", "text_short=d.txt",
        "html=web.html", "json=list.json"},
       {},
       true},
      {"unknown section, unknown key, a key twice",
       "[exports]\nhtml = a.html\nansi = x\nhtml = b.html\njson = j\n[web]\nhtml = c\nmore = d\n",
       {"json=j"},
       {"Dialbook.ini: unknown key \"ansi\" in [exports]; it is ignored",
        "Dialbook.ini: html is given more than once; that output is skipped",
        "Dialbook.ini: unknown section [web] (only [exports], [network], [listings], [view] and [verify] "
        "are read); its keys are ignored"},
       false},
      {"the sharing's own section is no output's",
       "[network]\naddress = 21:1/101\nhtml = n.html\n[exports]\njson = j\n",
       {"json=j"},
       {},
       false},
      {"a bad encoding, and a line that is not INI",
       "[exports]\ntext_encoding = latin1\nthis is not ini\ntext_full = t\n",
       {"text_full=t"},
       {"Dialbook.ini line 3: not a [section], a key = value or a comment",
        "Dialbook.ini: text_encoding \"latin1\" is neither cp437 nor utf-8; text outputs are "
        "written in CP437"},
       false},
      {"paths naming the door's files, a bulletin, another output, or nothing",
       "[exports]\nansi_full = users.idx\nansi_short = Dbk.cfg\ntext_full = U57-1.BBS\n"
       "text_short = U99-3.bbs\nhtml = ./sub/../Full.Bbs\njson = out.json\n",
       {"json=out.json"},
       {"Dialbook.ini: ansi_full: \"users.idx\" is the door's own Users.Idx; that output is "
        "skipped",
        "Dialbook.ini: ansi_short: \"Dbk.cfg\" is the door's own Dbk.cfg; that output is skipped",
        "Dialbook.ini: text_full: \"U57-1.BBS\" is the door's own listing file U57-1.BBS; "
        "that output is skipped",
        "Dialbook.ini: text_short: \"U99-3.bbs\" is the door's own listing file U99-3.bbs; "
        "that output is skipped",
        "Dialbook.ini: html: \"./sub/../Full.Bbs\" is the same file as the full bulletin; that "
        "output is skipped"},
       false},
      {"a line of any length is read whole",
       "[exports]\nhtml = " + std::string(300, 'd') + "/list.html\njson = " +
           std::string(1000, 'j') + "\n",
       {"html=" + std::string(300, 'd') + "/list.html", "json=" + std::string(1000, 'j')},
       {},
       false},
      {"lines ended by CR alone",
       "[exports]\rhtml = a.html\rjson = b.json ; inline\r",
       {"html=a.html", "json=b.json"},
       {},
       false},
      {"CR LF, CR and LF in one file: each ends one line",
       "\xEF\xBB\xBF[exports]\r\nhtml = a.html\r\rnot ini\njson = b.json",
       {"html=a.html", "json=b.json"},
       {"Dialbook.ini line 4: not a [section], a key = value or a comment"},
       false},
      {"the settings of View and --verify beside the outputs",
       "[view]\nsearch = maybe\ncolour = red\nSearch = yes\n[Verify]\ntimeout = 0\n"
       "connections = 32\nhide_silent_days = 30\nallow_private = sure\n[exports]\njson = j\n",
       {"json=j"},
       {"Dialbook.ini: search in [view] is \"maybe\", not yes or no; the default is used",
        "Dialbook.ini: unknown key \"colour\" in [view]; it is ignored",
        "Dialbook.ini: search in [view] is given more than once; the first is used",
        "Dialbook.ini: timeout in [verify] is \"0\", not whole seconds from 1 to 300; the "
        "default is used",
        "Dialbook.ini: allow_private in [verify] is \"sure\", not yes or no; the default is "
        "used"},
       false},
      {"the sysop's text holding a terminal's codes shown as --list shows names",
       "[exports]\n\x1b[2Jhtml = a\ntext_encoding = \x1b]52;c;QUJD\x07\n[\x1b[31mweb]\nx = 1\n"
       "[view]\nsearch = \xC2\x9B" "31m\n",
       {},
       {"Dialbook.ini: unknown key \"\xE2\x86\x90[2Jhtml\" in [exports]; it is ignored",
        "Dialbook.ini: text_encoding \"\xE2\x86\x90]52;c;QUJD\xE2\x80\xA2\" is neither cp437 nor "
        "utf-8; text outputs are written in CP437",
        "Dialbook.ini: unknown section [\xE2\x86\x90[31mweb] (only [exports], "
        "[network], [listings], [view] and [verify] are read); its keys are ignored",
        "Dialbook.ini: search in [view] is \"\xEF\xBF\xBD" "31m\", not yes or no; the default is used"},
       false},
      {"two outputs in one file, and an empty path",
       "[exports]\nhtml = same.out\njson = SAME.out\nansi_full =\n",
       {"html=same.out"},
       {"Dialbook.ini: json: \"SAME.out\" is the same file as the html output; that output is "
        "skipped",
        "Dialbook.ini: ansi_full: no path is given; that output is skipped"},
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new directory for each row, so that no file or spelling of Dialbook.ini is carried over
    // from the row before.
    TempDir dir;
    // Puts Users.Idx and U57-1.BBS in place, which some rows name as output paths in order to be
    // refused.
    InstallOne();
    WriteFile("Dbk.cfg", "x\r\n");
    // The bulletin has to exist for the row that reaches it by a roundabout path; its content does
    // not matter.
    WriteFile("Full.Bbs", "old\r\n");
    // The path ./sub/../Full.Bbs resolves only when sub is a real directory, so without it the row
    // would not test that two spellings lead to one file.
    ASSERT_EQ(mkdir("sub", 0755), 0);
    WriteFile("dialbook.INI", row.ini);  // found in any case
    const ExportsConfig exports = LoadExports(PosixFiles(), Config());
    EXPECT_EQ(Paths(exports), row.outputs);
    EXPECT_EQ(exports.problems, row.problems);
    EXPECT_EQ(exports.textUtf8, row.utf8);
  }
}

// No Dialbook.ini is the ordinary case and is silent, whereas something under that name that
// cannot be read as a file is told in one line, and still gives no output.
TEST(LoadExports, NoFileNoOutputsAndNotAFileOneLine) {
  TempDir dir;
  EXPECT_TRUE(LoadExports(PosixFiles(), Config()).outputs.empty());
  EXPECT_TRUE(LoadExports(PosixFiles(), Config()).problems.empty());
  ASSERT_EQ(mkdir("Dialbook.ini", 0755), 0);
  EXPECT_EQ(LoadExports(PosixFiles(), Config()).problems,
            std::vector<std::string>{
                "Dialbook.ini: is not a regular file; no output beside the bulletins is written"});
}

// Counts the readings of a directory.
class CountingListings : public FileSystemLayer {
 public:
  using FileSystemLayer::FileSystemLayer;
  // Counts the call and then passes it on unchanged, so the code under test sees the real
  // directory. The count covers any directory, not just the installation's.
  int EachInDirectory(const std::string& dir,
                      const std::function<bool(const std::string& name)>& each) override {
    ++listings;
    return FileSystemLayer::EachInDirectory(dir, each);
  }
  int listings = 0;
};

// Dialbook.ini is looked for at every start and change: in its common
// spellings, never by reading a directory that holds every listing file
// (its outputs, once written, are found by their names).
TEST(LoadExports, FoundInItsCommonSpellingsWithoutReadingTheDirectory) {
  TempDir dir;
  InstallOne();
  // Declared before the ScopedFakeFiles that refers to it, so that it is destroyed after it:
  // locals go in reverse order, and the layer must outlive its use.
  CountingListings counting(ScopedFakeFiles::Current());
  ScopedFakeFiles scoped(counting);
  EXPECT_TRUE(LoadExports(PosixFiles(), Config()).outputs.empty());
  // Checked after lookups that found nothing, since that is when falling back to a search of the
  // directory would be tempting.
  EXPECT_EQ(counting.listings, 0);
  for (const char* name : {"DIALBOOK.INI", "dialbook.ini", "Dialbook.Ini"}) {
    SCOPED_TRACE(name);
    WriteFile(name, "[exports]\r\nhtml = list.html\r\n");
    EXPECT_EQ(Paths(LoadExports(PosixFiles(), Config())), std::vector<std::string>{"html=list.html"});
    // Removes this spelling before the next is written, so that each one is found by itself.
    ASSERT_EQ(unlink(name), 0);
  }
}

// A bulletin path from Dbk.cfg is the sysop's text too: shown as --list
// shows names, no byte of it a terminal's code.
TEST(BulletinPathProblems, ThePathShownFormsNoTerminalCode) {
  TempDir dir;
  InstallOne();
  // A directory really has to bear this name, or the path through it and back out by ".." would
  // not lead to Users.Idx and would not be refused.
  ASSERT_EQ(mkdir("\x1b]0;owned\x07", 0755), 0);
  DoorConfig config = Config();
  config.fullBulletinPath = "\x1b]0;owned\x07/../Users.Idx";
  // In the message the escape byte appears as a left arrow (E2 86 90) and the bell as a bullet (E2
  // 80 A2). The rest of the name stays readable, so the sysop can still tell which path is meant.
  EXPECT_EQ(BulletinPathProblems(PosixFiles(), config),
            std::vector<std::string>{
                "Dbk.cfg line 2: the full bulletin path \"\xE2\x86\x90]0;owned\xE2\x80\xA2/../Users.Idx\" "
                "is the door's own Users.Idx; the full bulletin is not written"});
}

// DoorFileAt answers with the door's own name for the file a path leads to, or "" when it is none
// of the door's. A path may get there by other case, a link in the way, a link at the end, or a
// hard link.
TEST(DoorFileAt, ComparesTheFilesThemselves) {
  TempDir dir;
  InstallOne();
  WriteFile("Dbk.cfg", "x\r\n");
  WriteFile("Menu.asc", "menu\r\n");
  ASSERT_EQ(mkdir("elsewhere", 0755), 0);
  // A link's target is taken from the directory the link sits in, hence the "../".
  ASSERT_EQ(symlink("../Users.Idx", "elsewhere/index-link"), 0);
  ASSERT_EQ(symlink("../U57-1.BBS", "elsewhere/listing-link"), 0);
  // A hard link has no target to follow and its name says nothing, so only comparing the identity
  // of the files can show that this is Menu.asc.
  ASSERT_EQ(link("Menu.asc", "elsewhere/hard-menu"), 0);
  ASSERT_EQ(link("U57-1.BBS", "elsewhere/hard-listing"), 0);
  // A second way into the installation: here/dbk.cfg is the same file as Dbk.cfg, so a comparison
  // of path texts alone would miss it.
  ASSERT_EQ(symlink(".", "here"), 0);
  WriteFile("elsewhere/Bulletin.txt", "a board's own file\r\n");
  // An empty `own` means that the path names none of the door's files.
  struct Row {
    std::string path, own;
  };
  // For a file of fixed name the answer is the door's spelling, whatever case was asked for. For a
  // listing that does not exist it is the name as given, as with u12-1.bbs. Names of missing files
  // count only in the installation itself: elsewhere/U12-1.BBS is free to use. Full.Bbs gives ""
  // as well, because a bulletin is not one of the door's own files to this function; LoadExports
  // checks outputs against the bulletins in addition.
  const Row rows[] = {
      {"Users.Idx", "Users.Idx"},
      {"USERS.IDX", "Users.Idx"},
      {"elsewhere/index-link", "Users.Idx"},
      {"elsewhere/listing-link", "listing file U57-1.BBS"},
      {"elsewhere/hard-menu", "Menu.asc"},
      {"elsewhere/hard-listing", "listing file U57-1.BBS"},
      {"here/dbk.cfg", "Dbk.cfg"},
      {"elsewhere/../Header.ans", "Header.Ans"},  // as the door spells it
      {"Temp.Idx", "Temp.Idx"},  // not there: by its name in the installation
      {"u12-1.bbs", "listing file u12-1.bbs"},
      {"elsewhere/U12-1.BBS", ""},  // a listing's name, but not in the installation
      // A listing's names on its way to its own: a bulletin there would be
      // renamed over a listing by the next Delete.
      {"U57-1.BBS.moving", "staged listing file U57-1.BBS.moving"},
      {"u12-2.bbs.MOVING", "staged listing file u12-2.bbs.MOVING"},
      {"U57-2.BBS.new-aB3dE9", "staged listing file U57-2.BBS.new-aB3dE9"},
      {"here/U57-2.BBS.moving", "staged listing file U57-2.BBS.moving"},
      {"elsewhere/U57-1.BBS.moving", ""},
      {"U57-1.BBS.moving.txt", ""},
      {"elsewhere/Bulletin.txt", ""},
      {"Full.Bbs", ""},
      {"/dev/null", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(DoorFileAt(PosixFiles(), row.path), row.own);
  }
}

// The reference for each format: one listing goes through both bulletins and all six outputs, and
// the files are compared in full, except the HTML page, of which the title and the end are
// checked.
TEST(RewriteBulletins, EveryOutputInItsFormByteForByte) {
  TempDir dir;
  InstallOne();
  WriteFile("Dialbook.ini",
            "[exports]\nansi_full = F.ans\nansi_short = S.ans\ntext_full = F.txt\n"
            "text_short = S.txt\nhtml = L.html\njson = L.json\n");
  FakePlatform platform;
  ListingRecord working;
  const std::vector<OutputWritten> written = RewriteBulletins(platform, Config(), working);
  // The two bulletins and the six outputs. The bulletins come first in the result, which is why a
  // later test finds its single output at index 2.
  ASSERT_EQ(written.size(), 8u);
  for (const OutputWritten& output : written) EXPECT_EQ(output.failure, "") << output.what;
  // A pass in which nothing fails says nothing, neither on the caller's screen nor in the error
  // reports.
  EXPECT_EQ(platform.screen + platform.errorReports, "");

  // the caret-code bulletins as ever: caller text as it is.
  EXPECT_EQ(ReadFile("Full.Bbs"),
            "\x1b[1;33mANSI HEAD\r\n" + kCaretRule +
                "^5BBS Name: Pipe|07 @ALIAS@               Location: NYC ^5\r\n"
                "^5Sysop   : Sy %UN                        Hours   : 24h\r\n"
                "^5Tel no  : (212) 555-1234                Modem   : V.34\r\n"
                "^7     DOORS    CD ROM                FREE\r\n"
                "^5Description 1: D1 <&>\r\n"
                "^5Description 2: D2 \x82\r\n" +
                kCaretRule);
  // The short bulletin has no header file; its first line is a fixed title, and the codes @C! at
  // its end appear in none of the copies.
  EXPECT_EQ(ReadFile("Short.Bbs"), "^5Try Some of These Other BBSES @C!\r\n" + kCaretRule +
                                       "^5Pipe|07 @ALIAS@                                 "
                                       "        (212) 555-1234\r\n" +
                                       kCaretRule);

  // The colours that replace the caret codes: ^4 becomes blue, ^5 green and ^7 yellow. Each
  // sequence starts with 0, a reset, so it does not depend on the colour before it.
  const std::string blue = "\x1b[0;1;34m", green = "\x1b[0;1;32m", yellow = "\x1b[0;1;33m";
  // An introducer typed by a caller is broken by repeating the line's colour right after it: "|"
  // and "07" are parted by an escape sequence that changes nothing on the screen but keeps a board
  // from reading |07 as a code. The final reset stands before the last line end, so the colour
  // does not run on into whatever is shown next.
  EXPECT_EQ(ReadFile("F.ans"),
            "\x1b[1;33mANSI HEAD\r\n" + blue + kLine71 + "\r\n" +
                green + "BBS Name: Pipe|" + green + "07 @" + green + "ALIAS@" + green +
                "               Location: NYC ^" + green + "5\r\n" +
                green + "Sysop   : Sy %" + green + "UN                        Hours   : 24h\r\n" +
                green + "Tel no  : (212) 555-1234                Modem   : V.34\r\n" +
                yellow + "     DOORS    CD ROM                FREE\r\n" +
                green + "Description 1: D1 <&>\r\n" +
                green + "Description 2: D2 \x82\r\n" +
                blue + kLine71 + "\x1b[0m\r\n");
  // The same breaking in the short form. The spaces that pad the column are counted from the
  // visible text, so the added sequences do not shift the telephone number.
  EXPECT_EQ(ReadFile("S.ans"),
            green + "Try Some of These Other BBSES\r\n" + blue + kLine71 + "\r\n" + green +
                "Pipe|" + green + "07 @" + green + "ALIAS@" + green +
                "                                         (212) 555-1234\r\n" + blue + kLine71 +
                "\x1b[0m\r\n");
  // Plain text has no colour to repeat, so an introducer is followed by a space and a backspace
  // instead: the cursor steps back and the next character covers the space. As in the ANSI copy,
  // the padding ignores these added bytes, and "Location:" stays in its column.
  EXPECT_EQ(ReadFile("F.txt"),
            "PLAIN HEAD \xC9\r\n" + kLine71 + "\r\n" +
                "BBS Name: Pipe| \b07 @ \bALIAS@ \b               Location: NYC ^ \b5\r\n"
                "Sysop   : Sy % \bUN                        Hours   : 24h\r\n"
                "Tel no  : (212) 555-1234                Modem   : V.34\r\n"
                "     DOORS    CD ROM                FREE\r\n"
                "Description 1: D1 <&>\r\n"
                "Description 2: D2 \x82\r\n" +
                kLine71 + "\r\n");
  EXPECT_EQ(ReadFile("S.txt"), "Try Some of These Other BBSES\r\n" + kLine71 + "\r\n" +
                                   "Pipe| \b07 @ \bALIAS@ \b                                 "
                                   "        (212) 555-1234\r\n" +
                                   kLine71 + "\r\n");
  // JSON carries the fields as typed, with no introducer broken, but in UTF-8. A listing without
  // an id has null there, while addresses and dates that are missing are empty strings, so a
  // reader finds those keys in each listing.
  EXPECT_EQ(ReadFile("L.json"),
            "{\"version\":2,\"board\":\"Host \\\"BBS\\\"\",\n\"listings\":[\n"
            "{\"id\":null,\"ownerName\":\"Ann\",\"ownerRecord\":57,\"number\":1,"
            "\"boardName\":\"Pipe|07 @ALIAS@\",\"sysopName\":\"Sy %UN\",\"areaCode\":\"212\","
            "\"phoneNumber\":\"555-1234\",\"hours\":\"24h\",\"location\":\"NYC ^5\","
            "\"modemInfo\":\"V.34\",\"hasDoors\":true,\"hasFiles\":false,\"hasCdRom\":true,"
            "\"hasFidoNet\":false,\"isFree\":true,\"description1\":\"D1 <&>\","
            "\"description2\":\"D2 \xC3\xA9\",\"telnet\":\"\",\"ssh\":\"\",\"web\":\"\","
            "\"software\":\"\",\"created\":\"\",\"updated\":\"\"}\n]}\n");
  const std::string html = ReadFile("L.html");
  EXPECT_NE(html.find("<title>Host &quot;BBS&quot; - BBS list</title>"), std::string::npos);
  // The page leaves out what a listing lacks: flags set to N have no span, and there are no rows
  // for addresses or dates. Introducers stay as typed, and only the characters special to HTML are
  // escaped.
  const std::string article =
      "<article>\n"
      "<h2 class=\"boardName\">Pipe|07 @ALIAS@</h2>\n"
      "<dl>\n"
      "<dt>Sysop</dt><dd class=\"sysopName\">Sy %UN</dd>\n"
      "<dt>Telephone</dt><dd class=\"telephone\">(<span class=\"areaCode\">212</span>) "
      "<span class=\"phoneNumber\">555-1234</span></dd>\n"
      "<dt>Hours</dt><dd class=\"hours\">24h</dd>\n"
      "<dt>Location</dt><dd class=\"location\">NYC ^5</dd>\n"
      "<dt>Modem</dt><dd class=\"modemInfo\">V.34</dd>\n"
      "<dt>Features</dt><dd class=\"flags\"><span class=\"hasDoors\">Doors</span>"
      "<span class=\"hasCdRom\">CD-ROM</span><span class=\"isFree\">Free</span></dd>\n"
      "</dl>\n"
      "<p class=\"description1\">D1 &lt;&amp;&gt;</p>\n"
      "<p class=\"description2\">D2 \xC3\xA9</p>\n"
      "</article>\n"
      "</main>\n<footer>1 board listed.</footer>\n</body>\n</html>\n";
  // Must come before the substr below: if the page were shorter, the unsigned subtraction would
  // wrap round and substr would throw instead of giving a readable failure.
  ASSERT_GE(html.size(), article.size());
  EXPECT_EQ(html.substr(html.size() - article.size()), article);
}

// A listing with addresses and days: every copy shows them below its block,
// the HTML page links them and says when the directory last changed, and
// the two caret-code bulletins stay as they were.
TEST(RewriteBulletins, AddressesAndDaysInEveryOutput) {
  TempDir dir;
  InstallOne();
  const std::string fourteen = ReadFile("U57-1.BBS");
  // The named lines follow the fourteen after a 0x1A byte, the end-of-text mark of DOS. The
  // listing's first part is therefore the same with or without them.
  WriteFile("U57-1.BBS", fourteen +
                             "\x1AId: K7Q2M9XA\r\nTelnet: nu4.example.org:2323\r\nSSH: [2001:db8::1]\r\n"
                             "Web: https://nu4.example.org/?a=1&b=2\r\nSoftware: Mystic\r\n"
                             "Created: 2026-12-30\r\nUpdated: 2027-01-02\r\n");
  WriteFile("Dialbook.ini", "[exports]\ntext_full = F.txt\nhtml = L.html\njson = L.json\n");
  FakePlatform platform;
  ListingRecord working;
  (void)RewriteBulletins(platform, Config(), working);
  // The listing's block exactly as it is without addresses; the new lines have to come after it
  // and before the closing rule, changing nothing in between.
  const std::string block =
      "BBS Name: Pipe| \b07 @ \bALIAS@ \b               Location: NYC ^ \b5\r\n"
      "Sysop   : Sy % \bUN                        Hours   : 24h\r\n"
      "Tel no  : (212) 555-1234                Modem   : V.34\r\n"
      "     DOORS    CD ROM                FREE\r\n"
      "Description 1: D1 <&>\r\n"
      "Description 2: D2 \x82\r\n";
  EXPECT_EQ(ReadFile("F.txt"), "PLAIN HEAD \xC9\r\n" + kLine71 + "\r\n" + block +
                                   "Telnet  : nu4.example.org:2323\r\n"
                                   "SSH     : [2001:db8::1]\r\n"
                                   "Web     : https://nu4.example.org/?a=1&b=2\r\n"
                                   "Software: Mystic\r\n"
                                   "Added   : 2026-12-30                    Changed : 2027-01-02\r\n" +
                                   kLine71 + "\r\n");
  const std::string json = ReadFile("L.json");
  // Only the end of the file is compared, from the second description on, since the fields before
  // it are covered by the byte-for-byte test.
  const std::string tail =
      "\"description2\":\"D2 \xC3\xA9\",\"telnet\":\"nu4.example.org:2323\","
      "\"ssh\":\"[2001:db8::1]\",\"web\":\"https://nu4.example.org/?a=1&b=2\","
      "\"software\":\"Mystic\",\"created\":\"2026-12-30\",\"updated\":\"2027-01-02\"}\n]}\n";
  ASSERT_GE(json.size(), tail.size());
  EXPECT_EQ(json.substr(json.size() - tail.size()), tail);
  // The id has to be the first key of the first listing. A listing starts at the brace after a
  // line end, hence the + 1. Were neither text found, npos and npos + 1 would still differ, so the
  // check cannot pass by accident.
  EXPECT_EQ(json.find("{\"id\":\"K7Q2M9XA\",\"ownerName\""), json.find("\n{") + 1);
  const std::string html = ReadFile("L.html");
  // The visible text and the link target are escaped alike: the & in the web address becomes &amp;
  // in both. The Telnet link keeps its port and the SSH link the brackets of its IPv6 address. The
  // footer's date is the listing's Updated day.
  const std::string end =
      "<dt>Modem</dt><dd class=\"modemInfo\">V.34</dd>\n"
      "<dt>Features</dt><dd class=\"flags\"><span class=\"hasDoors\">Doors</span>"
      "<span class=\"hasCdRom\">CD-ROM</span><span class=\"isFree\">Free</span></dd>\n"
      "<dt>Telnet</dt><dd class=\"telnet\"><a href=\"telnet://nu4.example.org:2323\">"
      "nu4.example.org:2323</a></dd>\n"
      "<dt>SSH</dt><dd class=\"ssh\"><a href=\"ssh://[2001:db8::1]\">[2001:db8::1]</a></dd>\n"
      "<dt>Web</dt><dd class=\"web\"><a href=\"https://nu4.example.org/?a=1&amp;b=2\">"
      "https://nu4.example.org/?a=1&amp;b=2</a></dd>\n"
      "<dt>Software</dt><dd class=\"software\">Mystic</dd>\n"
      "<dt>Added</dt><dd class=\"created\">2026-12-30</dd>\n"
      "<dt>Changed</dt><dd class=\"updated\">2027-01-02</dd>\n"
      "</dl>\n"
      "<p class=\"description1\">D1 &lt;&amp;&gt;</p>\n"
      "<p class=\"description2\">D2 \xC3\xA9</p>\n"
      "</article>\n"
      "</main>\n<footer>1 board listed. Last changed <time datetime=\"2027-01-02\">2027-01-02"
      "</time>.</footer>\n</body>\n</html>\n";
  ASSERT_GE(html.size(), end.size());
  EXPECT_EQ(html.substr(html.size() - end.size()), end);
  // "nu4" occurs only in the addresses, so its absence shows that none of them reached a
  // caret-code bulletin.
  EXPECT_EQ(ReadFile("Full.Bbs").find("nu4"), std::string::npos);
  EXPECT_EQ(ReadFile("Short.Bbs").find("nu4"), std::string::npos);
}

// A board --verify found silent: every copy says so below its block, the
// HTML page marks it, the JSON carries the days; the two
// caret-code bulletins stay as they were.
TEST(RewriteBulletins, WhatTheCheckFoundInEveryOutput) {
  TempDir dir;
  InstallOne();
  const std::string fourteen = ReadFile("U57-1.BBS");
  WriteFile("Dialbook.ini", "[exports]\ntext_full = F.txt\nhtml = L.html\njson = L.json\n");
  FakePlatform platform;
  ListingRecord working;
  (void)RewriteBulletins(platform, Config(), working);
  // What the first pass wrote before the board was checked. The expected files below are made from
  // these copies by small insertions, so the test shows that nothing else changes.
  const std::string designFull = ReadFile("Full.Bbs"), designShort = ReadFile("Short.Bbs");
  const std::string text = ReadFile("F.txt"), html = ReadFile("L.html"), json = ReadFile("L.json");
  // Replaces the listing by its fourteen lines and the results of a check. The Id line is new as
  // well, which is why the JSON expected below changes at its start too.
  WriteFile("U57-1.BBS", fourteen +
                             "\x1AId: K7Q2M9XA\r\nAnswered: 2026-11-30\r\n"
                             "Checked: 2027-01-02\r\nSilent: 2026-12-07\r\n");
  (void)RewriteBulletins(platform, Config(), working);
  EXPECT_EQ(ReadFile("Full.Bbs"), designFull);
  EXPECT_EQ(ReadFile("Short.Bbs"), designShort);
  const std::string rule = kLine71 + "\r\n";
  ASSERT_GE(text.size(), rule.size());
  // Takes the closing rule off the earlier text, adds the one new line and puts the rule back.
  EXPECT_EQ(ReadFile("F.txt"), text.substr(0, text.size() - rule.size()) +
                                   "Checked : silent since 2026-12-07\r\n" + rule);
  const std::string dl = "</dl>\n";
  std::string marked = html;
  // A replacement of length 0 is an insertion: the row goes in just before the last </dl>.
  marked.replace(marked.rfind(dl), 0, "<dt>Checked</dt><dd class=\"silent\">silent since 2026-12-07</dd>\n");
  // 9 is the length of "<article>", so exactly the plain tag gives way to the marked one.
  marked.replace(marked.rfind("<article>"), 9, "<article class=\"silent\">");
  EXPECT_EQ(ReadFile("L.html"), marked);
  std::string carried = json;
  // 10 is the length of {"id":null, the part that gives way to the listing's new id.
  carried.replace(carried.find("{\"id\":null"), 10, "{\"id\":\"K7Q2M9XA\"");
  // Inserted before the brace that closes the last listing. These three keys are added only for a
  // board with such days; unlike telnet or created, they are not there as empty strings otherwise.
  carried.replace(carried.rfind("}\n]}"), 0,
                  ",\"answered\":\"2026-11-30\",\"checked\":\"2027-01-02\","
                  "\"silentSince\":\"2026-12-07\"");
  EXPECT_EQ(ReadFile("L.json"), carried);
}

// Boards silent for [verify] hide_silent_days are left out of the bulletins
// and every output, by today's date; their files stay.
TEST(RewriteBulletins, BoardsLongSilentAreHiddenFromEveryOutput) {
  TempDir dir;
  InstallOne();
  // Fixes the day the silence is counted to. Without it the result would depend on the day the
  // test runs.
  const ScopedToday today("2027-01-02");
  const std::string one = ReadFile("U57-1.BBS");
  WriteFile("Dialbook.ini", "[exports]\ntext_short = S.txt\njson = L.json\n");
  FakePlatform platform;
  ListingRecord working;
  (void)RewriteBulletins(platform, Config(), working);
  // Every output while Ann has one board: the result that hiding the second board must reproduce
  // byte for byte.
  const std::string alone[] = {ReadFile("Full.Bbs"), ReadFile("Short.Bbs"), ReadFile("S.txt"),
                               ReadFile("L.json")};
  // The index now counts two listings and keeps doing so in all rows, so a hidden board is left
  // out by the pass and not by the index.
  WriteFile("Users.Idx", "Ann\r\n57\r\n2\r\n~~~~\r\n");
  // Copies the first listing and puts " Two" at the end of its first line, the board's name. The
  // literal after "\x1a" is split off because the C of "Checked" is a hex digit and would be read
  // as part of the escape.
  WriteFile("U57-2.BBS", one.substr(0, one.find('\r')) + " Two" + one.substr(one.find('\r')) +
                             "\x1a" "Checked: 2027-01-01\r\nSilent: 2026-12-03\r\n");
  // From 2026-12-03 to 2027-01-02 is 30 days: 28 to the end of December and 2 more. A limit of 31
  // still shows the board and 30 hides it, so the limit itself counts as reached. Without the key
  // the default of 0 hides nothing, and the last row also shows that a hidden board comes back
  // once the setting is gone.
  const struct {
    const char* ini;
    bool hidden;
  } rows[] = {{"[verify]\nhide_silent_days = 31\n", false},
              {"[verify]\nhide_silent_days = 30\n", true},
              {"", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.ini);
    WriteFile("Dialbook.ini", std::string("[exports]\ntext_short = S.txt\njson = L.json\n") + row.ini);
    (void)RewriteBulletins(platform, Config(), working);
    const std::string now[] = {ReadFile("Full.Bbs"), ReadFile("Short.Bbs"), ReadFile("S.txt"),
                               ReadFile("L.json")};
    for (int i = 0; i < 4; ++i) {
      if (row.hidden) {
        // Equality with the one-board result also covers anything that might betray the hidden
        // listing, such as an extra rule or blank line.
        EXPECT_EQ(now[i], alone[i]);
      } else {
        EXPECT_NE(now[i].find("ALIAS@ Two"), std::string::npos) << now[i];
      }
    }
  }
}

// With text_encoding = utf-8 the layout stays the same and only the bytes change; breaking
// introducers with a space and a backspace works as in CP437.
TEST(RewriteBulletins, TextInUtf8) {
  TempDir dir;
  InstallOne();
  WriteFile("Dialbook.ini", "[exports]\ntext_short = S.txt\ntext_encoding = utf-8\n");
  FakePlatform platform;
  ListingRecord working;
  (void)RewriteBulletins(platform, Config(), working);
  std::string rule;
  // The rule is 71 characters long, not 71 bytes: each 0xC4 becomes the three bytes E2 94 80, 213
  // in all.
  for (int i = 0; i < 71; ++i) rule += "\xE2\x94\x80";
  EXPECT_EQ(ReadFile("S.txt"), "Try Some of These Other BBSES\r\n" + rule + "\r\n" +
                                   "Pipe| \b07 @ \bALIAS@ \b                                 "
                                   "        (212) 555-1234\r\n" +
                                   rule + "\r\n");
}

// A full 30-character name and sysop: the caret-code bulletin runs them into
// the right column as ever, the copies keep one space. An introducer with a
// space after it is left as typed; one before any other character or at the
// end of a field is broken.
TEST(RewriteBulletins, CopiesKeepColumnsApartAndBreakOnlyWhereACodeCouldStart) {
  TempDir dir;
  // Empty headers are valid, and the outputs then start straight with the rule. The files still
  // have to exist, because an output whose header is missing is not written.
  WriteFile("Header.Ans", "");
  WriteFile("Header.asc", "");
  WriteFile("Users.Idx", "Ann\r\n57\r\n1\r\n~~~~\r\n");
  // Both the name and the sysop fill their 30 characters, leaving no padding before the right
  // column. The name holds "| " and "% ", which are to be left alone, "@b", which is to be broken,
  // and a ^ at its very end, where the text that follows could complete a code.
  WriteFile("U57-1.BBS",
            "Files | Doors 50% off, a@b 12^\r\nSysop Thirty Characters Long..\r\n212\r\n"
            "555-1234\r\n24h\r\nNYC\r\nV.34\r\nN\r\nN\r\nN\r\nN\r\nN\r\n\r\n\r\n");
  WriteFile("Dialbook.ini", "[exports]\nansi_full = F.ans\ntext_full = F.txt\n");
  FakePlatform platform;
  ListingRecord working;
  (void)RewriteBulletins(platform, Config(), working);
  const std::string green = "\x1b[0;1;32m", blue = "\x1b[0;1;34m", yellow = "\x1b[0;1;33m";
  // The bulletin prints "12^Location" with nothing in between, and the introducers stay unbroken.
  // With all five flags N, the features line is still written, as 40 spaces.
  EXPECT_EQ(ReadFile("Full.Bbs"),
            kCaretRule +
                "^5BBS Name: Files | Doors 50% off, a@b 12^Location: NYC\r\n"
                "^5Sysop   : Sysop Thirty Characters Long..Hours   : 24h\r\n"
                "^5Tel no  : (212) 555-1234                Modem   : V.34\r\n"
                "^7" + std::string(40, ' ') + "\r\n"
                "^5Description 1: \r\n"
                "^5Description 2: \r\n" +
                kCaretRule);
  // "@b" and the last ^ each get a space and a backspace, then one real space parts the columns.
  // The backspace takes back only the space before it, so the parting space is needed besides.
  EXPECT_EQ(ReadFile("F.txt"),
            kLine71 + "\r\n" +
                "BBS Name: Files | Doors 50% off, a@ \bb 12^ \b Location: NYC\r\n"
                "Sysop   : Sysop Thirty Characters Long.. Hours   : 24h\r\n"
                "Tel no  : (212) 555-1234                Modem   : V.34\r\n" +
                std::string(40, ' ') + "\r\n"
                "Description 1: \r\n"
                "Description 2: \r\n" +
                kLine71 + "\r\n");
  // The same rules with the colour repeated in place of the space and backspace: twice in the
  // name, and not after "| " or "% ".
  EXPECT_EQ(ReadFile("F.ans"),
            blue + kLine71 + "\r\n" +
                green + "BBS Name: Files | Doors 50% off, a@" + green + "b 12^" + green +
                " Location: NYC\r\n" +
                green + "Sysop   : Sysop Thirty Characters Long.. Hours   : 24h\r\n" +
                green + "Tel no  : (212) 555-1234                Modem   : V.34\r\n" +
                yellow + std::string(40, ' ') + "\r\n" +
                green + "Description 1: \r\n" +
                green + "Description 2: \r\n" +
                blue + kLine71 + "\x1b[0m\r\n");
}

// All outputs of a pass have to share one reading of the directory; a format that read the files
// for itself would raise the counts below to 2 or more.
TEST(RewriteBulletins, EachListingFileReadOnceForEveryOutput) {
  TempDir dir;
  WriteFile("Header.Ans", "");
  WriteFile("Header.asc", "");
  // Two owners with 3 and 2 listings, so that the count is checked across owners as well as within
  // one.
  WriteFile("Users.Idx", "Ann\r\n57\r\n3\r\nBob\r\n8\r\n2\r\n~~~~\r\n");
  for (const char* name : {"U57-1.BBS", "U57-2.BBS", "U57-3.BBS", "U8-1.BBS", "U8-2.BBS"}) {
    // One line is enough for a listing here: it becomes the board's name, so each board can be
    // recognised by its file.
    WriteFile(name, std::string(name) + "\r\n");
  }
  WriteFile("Dialbook.ini",
            "[exports]\nansi_full = a\nansi_short = b\ntext_full = c\ntext_short = d\n"
            "html = e\njson = f\n");
  ScopedFault counting;  // no rule: every call runs, and is counted
  FakePlatform platform;
  ListingRecord working;
  (void)RewriteBulletins(platform, Config(), working);
  for (const char* name : {"U57-1.BBS", "U57-2.BBS", "U57-3.BBS", "U8-1.BBS", "U8-2.BBS"}) {
    EXPECT_EQ(counting.callsSeen(FileCall::kOpen, name), 1) << name;
  }
  EXPECT_EQ(counting.callsSeen(FileCall::kOpen, "Users.Idx"), 1);
  // The last board named in the JSON is U8-2.BBS, the last listing of the last owner, so the pass
  // really went through to the end of the index.
  EXPECT_EQ(ReadFile("f").find("\"boardName\":\"U8-2.BBS\""), ReadFile("f").rfind("\"boardName\""));
}

// A failure belongs to one output. It is reported once, its old file is kept, and the outputs
// after it and the bulletins are still written.
TEST(RewriteBulletins, AFailingOutputIsToldAndTheRestAreWritten) {
  struct Row {
    const char* name;
    std::string ini;
    // Runs after the installation is in place, so it can take a file away again as well as set up
    // a failing call.
    std::function<void(ScopedFault&)> fault;
    std::string report;
  };
  // In each row the failing output stands before json, so a pass that stopped at the first failure
  // would leave no L.json. The report names the file that caused the error, which need not be the
  // output itself: for text_full it is Header.asc. The numbers are the system's error codes, 2 for
  // a missing file and 28 for a full disk.
  const Row rows[] = {
      {"a missing directory", "[exports]\nhtml = gone/L.html\njson = L.json\n", [](ScopedFault&) {},
       "The html output was not written (File error 2 (No such file or directory): "
       "gone/L.html); the next change or --rebuild tries again.\n"},
      {"a full disk", "[exports]\nhtml = L.html\njson = L.json\n",
       [](ScopedFault& f) { f.Fail(FileCall::kWrite, "L.html", 28); },
       "The html output was not written (File error 28 (No space left on device): L.html); the "
       "next change or --rebuild tries again.\n"},
      {"no plain header", "[exports]\ntext_full = F.txt\njson = L.json\n",
       [](ScopedFault&) { (void)unlink("Header.asc"); },
       "The text_full output was not written (File error 2 (No such file or directory): "
       "Header.asc); the next change or --rebuild tries again.\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    InstallOne();
    // Old contents, so that an output that fails can be seen to have kept its file and not been
    // emptied.
    WriteFile("L.html", "old page\n");
    WriteFile("F.txt", "old text\n");
    WriteFile("Dialbook.ini", row.ini);
    ScopedFault fault;
    row.fault(fault);
    FakePlatform platform;
    ListingRecord working;
    (void)RewriteBulletins(platform, Config(), working);
    EXPECT_EQ(platform.errorReports, row.report);
    // The screen shows the same line as the error report but ends it with CR LF, so the final line
    // feed is exchanged.
    std::string screen = row.report;
    screen.replace(screen.size() - 1, 1, "\r\n");
    EXPECT_EQ(platform.screen, screen);
    // The failed output keeps its old file; the others go on.
    if (row.ini.find("html = L.html") != std::string::npos) {
      EXPECT_EQ(ReadFile("L.html"), "old page\n");
    } else if (row.ini.find("text_full") != std::string::npos) {
      EXPECT_EQ(ReadFile("F.txt"), "old text\n");
    }
    EXPECT_NE(ReadFile("L.json").find("\"ownerRecord\":57,\"number\":1,"), std::string::npos);
    EXPECT_NE(ReadFile("Full.Bbs").find("Pipe|07"), std::string::npos);
    EXPECT_EQ(ListDir().find(".new-"), std::string::npos);  // nothing half-written left
  }
}

TEST(RewriteBulletins, TheNextPassTriesAgain) {
  TempDir dir;
  InstallOne();
  WriteFile("Dialbook.ini", "[exports]\nhtml = web/L.html\n");
  FakePlatform platform;
  ListingRecord working;
  // Index 2 is the html output, after the two bulletins. It fails because the directory web is not
  // there yet.
  EXPECT_NE(RewriteBulletins(platform, Config(), working)[2].failure, "");
  // Only the directory is added between the passes. The second one succeeds without any state
  // carried over from the failure.
  ASSERT_EQ(mkdir("web", 0755), 0);
  EXPECT_EQ(RewriteBulletins(platform, Config(), working)[2].failure, "");
  EXPECT_EQ(ReadFile("web/L.html").find("<!DOCTYPE html>"), 0u);
}

// A refused bulletin is told and skipped, the file it names stays as it was, and the other
// bulletin is still written.
TEST(RewriteBulletins, ABulletinPathNamingADoorFileIsNeverWritten) {
  struct Row {
    // `protectedFile` is the door's file, in its own spelling, that the refused path leads to;
    // `report` is the line with its final line feed.
    std::string full, shortPath, protectedFile, report;
  };
  const Row rows[] = {
      {"Users.Idx", "Short.Bbs", "Users.Idx",
       "Dbk.cfg line 2: the full bulletin path \"Users.Idx\" is the door's own Users.Idx; the "
       "full bulletin is not written\n"},
      {"Full.Bbs", "link/u57-1.bbs", "U57-1.BBS",
       "Dbk.cfg line 3: the short bulletin path \"link/u57-1.bbs\" is the door's own "
       "listing file U57-1.BBS; the short bulletin is not written\n"},
      {"link/HEADER.ANS", "Short.Bbs", "Header.Ans",
       "Dbk.cfg line 2: the full bulletin path \"link/HEADER.ANS\" is the door's own "
       "Header.Ans; the full bulletin is not written\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.full + " " + row.shortPath);
    TempDir dir;
    InstallOne();
    // Makes link/HEADER.ANS and link/u57-1.bbs lead back into the installation, so two rows
    // combine a link with a difference in case.
    ASSERT_EQ(symlink(".", "link"), 0);
    const std::string before = ReadFile(row.protectedFile);
    DoorConfig config = Config();
    config.fullBulletinPath = row.full;
    config.shortBulletinPath = row.shortPath;
    // OutputProblems returns the same line as the report, without its line end.
    EXPECT_EQ(OutputProblems(PosixFiles(), config),
              std::vector<std::string>{row.report.substr(0, row.report.size() - 1)});
    FakePlatform platform;
    ListingRecord working;
    const std::vector<OutputWritten> written = RewriteBulletins(platform, config, working);
    // A refused bulletin has no entry in the result at all, not an entry with a failure. With no
    // Dialbook.ini here, only the other bulletin is left.
    EXPECT_EQ(written.size(), 1u);
    EXPECT_EQ(platform.errorReports, row.report);
    EXPECT_EQ(ReadFile(row.protectedFile), before);
    const std::string other = row.full == "Full.Bbs" ? "Full.Bbs" : "Short.Bbs";
    EXPECT_NE(ReadFile(other).find("Pipe|07"), std::string::npos);  // the other is written
  }
}

TEST(RewriteBulletins, AfterAKillHalfWrittenOutputsGo) {
  TempDir dir;
  InstallOne();
  ASSERT_EQ(mkdir("web", 0755), 0);
  WriteFile("Dialbook.ini", "[exports]\nhtml = web/L.html\n");
  // A half-written file carries the output's name followed by ".new-" and six characters. The pass
  // run after a kill removes those that belong to its outputs.
  WriteFile("web/L.html.new-abc123", "half");
  // Same pattern, but for a name that is no output. It has to stay, because the directory may hold
  // files of other programs.
  WriteFile("web/other.new-abc123", "not ours");
  FakePlatform platform;
  ListingRecord working;
  (void)RewriteBulletins(platform, Config(), working, Rewrite::kAfterKill);
  EXPECT_FALSE(Exists("web/L.html.new-abc123"));
  EXPECT_TRUE(Exists("web/other.new-abc123"));
  EXPECT_EQ(ReadFile("web/L.html").find("<!DOCTYPE html>"), 0u);
}

// The new file is made beside the link's target and takes the target's place there; taking the
// place of the link would turn list.json into a plain file and leave real/list.json old.
TEST(RewriteBulletins, ALinkedOutputIsWrittenWhereItPointsAndItsScrapGoesThere) {
  TempDir dir;
  InstallOne();
  ASSERT_EQ(mkdir("real", 0755), 0);
  WriteFile("real/list.json", "old");
  ASSERT_EQ(symlink("real/list.json", "list.json"), 0);
  // The scrap lies in the directory the link points into, so cleaning up beside the link would
  // miss it.
  WriteFile("real/list.json.new-abc123", "half");
  WriteFile("Dialbook.ini", "[exports]\njson = list.json\n");
  FakePlatform platform;
  ListingRecord working;
  (void)RewriteBulletins(platform, Config(), working, Rewrite::kAfterKill);
  // Just the one name: the old scrap is gone, and the pass has left none of its own.
  EXPECT_EQ(ListDir("real"), "list.json");
  // readlink does not end the text with a zero byte, so the buffer starts as zeros and its last
  // byte is held back.
  char target[64] = {};
  ASSERT_GT(readlink("list.json", target, sizeof target - 1), 0);  // the link stays
  EXPECT_EQ(std::string(target), "real/list.json");
  EXPECT_EQ(ReadFile("real/list.json").find("{\"version\":2,\"board\":"), 0u);
}

// A linked bulletin or output is followed only when the link and the
// directory it sits in belong to the door's user or root and nobody else may
// write that directory. Today a user who could write the web directory made
// index.html a link to a file only root may write, and the next --rebuild
// wrote the page over it.
TEST(RewriteBulletins, ALinkSomeoneElseCouldTurnIsNotFollowed) {
  // Any user other than the door's and root will do. Giving files to another user takes root's
  // rights, so the rows that call chown and lchown need the test to run as root.
  constexpr uid_t kNobody = 65534;
  struct Row {
    const char* name;
    // Changes the plain setup, once web and the link in it exist, into the case the row describes.
    // It returns nothing, as the ASSERT_ macros inside it require.
    std::function<void()> make;
    std::string dir;  // where the link sits
    std::string why;
  };
  // The sticky bit of 01777 does not make a directory acceptable, and write permission for the
  // group alone is enough to refuse it. lchown changes the owner of the link itself, not of the
  // file it points to. In the last row the first link, page, is in order and leads to web/page,
  // which is not; each link on the way is judged, and the message names the one that failed.
  const std::vector<Row> rows = {
      {"in a directory anyone may write", [] { ASSERT_EQ(chmod("web", 01777), 0); }, "web",
       "\"web/page\" is a link in \"web\", a directory others can write"},
      {"in a directory its group may write", [] { ASSERT_EQ(chmod("web", 0775), 0); }, "web",
       "\"web/page\" is a link in \"web\", a directory others can write"},
      {"in a directory of another user", [] { ASSERT_EQ(chown("web", kNobody, kNobody), 0); },
       "web", "\"web/page\" is a link in \"web\", a directory of another user"},
      {"a link of another user", [] { ASSERT_EQ(lchown("web/page", kNobody, kNobody), 0); }, "web",
       "\"web/page\" is a link that belongs to another user"},
      {"the second of two links", [] {
         ASSERT_EQ(chmod("web", 0777), 0);
         ASSERT_EQ(symlink("web/page", "page"), 0);
       }, "web", "\"web/page\" is a link in \"web\", a directory others can write"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    InstallOne();
    ASSERT_EQ(mkdir("web", 0755), 0);
    WriteFile("root-only", "only root writes this\r\n");
    // The target is relative to web, so it is the root-only file of the installation.
    ASSERT_EQ(symlink("../root-only", "web/page"), 0);
    row.make();
    // Only the last row makes the link "page"; the others use the link in web directly.
    const std::string path = Exists("page") ? "page" : "web/page";
    for (const char* what : {"output", "bulletin"}) {
      SCOPED_TRACE(what);
      DoorConfig config = Config();
      std::string line;
      // Compared as a std::string, because == on two character pointers would compare addresses
      // and not texts.
      if (what == std::string("output")) {
        WriteFile("Dialbook.ini", "[exports]\nhtml = " + path + "\n");
        line = "Dialbook.ini: html: " + row.why + ", so it is not followed; that output is skipped";
        EXPECT_EQ(LoadExports(PosixFiles(), config).problems, std::vector<std::string>{line});
      } else {
        // The file from the round before has to go, or its refused output would add a second line
        // to what is expected.
        std::remove("Dialbook.ini");
        config.shortBulletinPath = path;
        line = "Dbk.cfg line 3: the short bulletin path \"" + path + "\": " + row.why +
               ", so it is not followed; the short bulletin is not written";
        EXPECT_EQ(BulletinPathProblems(PosixFiles(), config), std::vector<std::string>{line});
      }
      EXPECT_EQ(OutputProblems(PosixFiles(), config), std::vector<std::string>{line});  // at start, by --check
      FakePlatform platform;
      ListingRecord working;
      (void)RewriteBulletins(platform, config, working);  // at each change
      // A refused link is told at each change, on the screen too, and nothing else is said: the
      // remaining bulletin is written without a word.
      EXPECT_EQ(platform.screen, line + "\r\n");
      EXPECT_EQ(ReadFile("root-only"), "only root writes this\r\n");
      // The link is still alone in its directory, so no new file was started beside it either.
      EXPECT_EQ(ListDir(row.dir), "page");
    }
  }
}

}  // namespace
}  // namespace dialbook
