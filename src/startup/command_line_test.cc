#include "startup/command_line.h"

#include <gtest/gtest.h>

namespace dialbook {
namespace {

using Args = std::vector<std::string>;

TEST(ParseCommandLine, SetupSwitchIsExactlyArgumentOne) {
  struct Row {
    Args args;
    bool setup;
  };
  const Row rows[] = {
      {{"/C"}, true},        {{"/c"}, true},       {{"/C", "--remote"}, true},
      {{"/CX"}, false},      {{"/Cc"}, false},
      {{"x", "/C"}, false},  {{}, false},          {{"--remote", "/C"}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args.empty() ? "none" : row.args[0]);
    const Options parsed = ParseCommandLine(row.args);
    EXPECT_TRUE(parsed.runDoor);
    EXPECT_EQ(parsed.door.line.setup, row.setup);
  }
}

TEST(ParseCommandLine, Options) {
  const Options parsed = ParseCommandLine(
      {"/c", "--line", "fd:5", "--dropfile", "n2/door.sys", "--home", "/bbs/dbk", "--monitor",
       "/tmp/mon", "--remote", "--utf8", "--idle", "0", "--alias", "stray"});
  ASSERT_TRUE(parsed.runDoor);
  EXPECT_EQ(parsed.door.line.line, "fd:5");
  EXPECT_EQ(parsed.door.dropFile, "n2/door.sys");
  EXPECT_EQ(parsed.door.home, "/bbs/dbk");
  EXPECT_EQ(parsed.door.line.monitorPath, "/tmp/mon");
  EXPECT_TRUE(parsed.door.remote);
  EXPECT_TRUE(parsed.door.line.utf8);
  EXPECT_EQ(parsed.door.line.idleMinutes, 0);
  EXPECT_TRUE(parsed.door.alias);
  EXPECT_TRUE(parsed.door.lineGiven);
  // Without --line a door32.sys may name the caller's line.
  EXPECT_FALSE(ParseCommandLine({"--dropfile", "door32.sys"}).door.lineGiven);
  EXPECT_TRUE(ParseCommandLine({"--line", "stdio"}).door.lineGiven);
  EXPECT_FALSE(ParseCommandLine({}).door.alias);
  EXPECT_EQ(ParseCommandLine({}).door.line.line, "stdio");
  EXPECT_EQ(ParseCommandLine({}).door.line.idleMinutes, 10);
}

TEST(ParseCommandLine, UsageErrorsEndWith64) {
  const std::pair<Args, std::string> rows[] = {
      {{"--bogus"}, "dialbook: unknown option --bogus (try --help)\n"},
      {{"--line"}, "dialbook: --line needs a value (try --help)\n"},
      {{"--line", "fd:x"}, "dialbook: bad descriptor in --line fd:x (try --help)\n"},
      {{"--idle", "-3"}, "dialbook: --idle takes whole minutes, not -3 (try --help)\n"},
      {{"--home", ""}, "dialbook: --home needs a value (try --help)\n"},
      // A word with one dash is an option too: never a visit, never set-up.
      {{"-c"}, "dialbook: unknown option -c (try --help)\n"},
      {{"/C", "-remote"}, "dialbook: unknown option -remote; did you mean --remote? (try --help)\n"},
      {{"-"}, "dialbook: unknown option - (try --help)\n"},
      {{"-help"}, "dialbook: unknown option -help; did you mean --help? (try --help)\n"},
      // A slip names the option nearest to it; a word far from all names none.
      {{"--lsit"}, "dialbook: unknown option --lsit; did you mean --list? (try --help)\n"},
      {{"--hme=/bbs"}, "dialbook: unknown option --hme=/bbs; did you mean --home? (try --help)\n"},
      {{"--no-telent"},
       "dialbook: unknown option --no-telent; did you mean --no-telnet? (try --help)\n"},
      {{"--rebuilt"}, "dialbook: unknown option --rebuilt; did you mean --rebuild? (try --help)\n"},
      {{"--xyz"}, "dialbook: unknown option --xyz (try --help)\n"},
      // An option's name is never taken as a value.
      {{"--line", "--remote"}, "dialbook: --line needs a value (try --help)\n"},
      {{"--home", "-h"}, "dialbook: --home needs a value (try --help)\n"},
      {{"--home="}, "dialbook: --home needs a value (try --help)\n"},
      {{"--remote=yes"}, "dialbook: --remote takes no value (try --help)\n"},
      {{"--idle=soon"}, "dialbook: --idle takes whole minutes, not soon (try --help)\n"},
      // A word as the terminal is to show it: no line end, no sequence.
      {{"--x\nl\x1b]0;t\x07"}, "dialbook: unknown option --x\\x0Al\\x1B]0;t\\x07 (try --help)\n"},
      {{"--idle", "caf\xC3\xA9\xC2\x9B\xFF"},
       "dialbook: --idle takes whole minutes, not caf\xC3\xA9\\xC2\\x9B\\xFF (try --help)\n"},
  };
  for (const auto& [args, message] : rows) {
    SCOPED_TRACE(args[0]);
    const Options parsed = ParseCommandLine(args);
    EXPECT_FALSE(parsed.runDoor);
    EXPECT_EQ(parsed.exitCode, 64);
    EXPECT_EQ(parsed.message, message);
  }
}

TEST(ParseCommandLine, HelpAndVersion) {
  const Options help = ParseCommandLine({"--help"});
  EXPECT_FALSE(help.runDoor);
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.message.rfind("Usage: dialbook [/C] [options]\n", 0), 0u);
  EXPECT_EQ(ParseCommandLine({"--version"}).message, "dialbook 1.0.0\n");
  // The short forms, asked for by habit, anywhere on the line.
  EXPECT_EQ(ParseCommandLine({"-h"}).message, help.message);
  EXPECT_EQ(ParseCommandLine({"/C", "-V"}).message, "dialbook 1.0.0\n");
  EXPECT_FALSE(ParseCommandLine({"stray", "-V"}).runDoor);
  // A word without a dash stays ignored, "help" among them.
  EXPECT_TRUE(ParseCommandLine({"help"}).runDoor);
}

}  // namespace
}  // namespace dialbook

namespace dialbook {
namespace {

TEST(ParseCommandLine, SysopCommands) {
  using Kind = SysopTool::Kind;
  const struct {
    Args args;
    Kind kind;
    bool json;
    Args ids;
    std::string importFile;
    std::string match = "";
  } rows[] = {
      {{"--list", "--home", "/bbs"}, Kind::kList, false, {}, ""},
      {{"--json", "--list"}, Kind::kList, true, {}, ""},
      {{"--export", "json"}, Kind::kExport, true, {}, ""},
      {{"--export", "text"}, Kind::kExport, false, {}, ""},
      {{"--remove", "57-2", "12-1", "--home", "/bbs"}, Kind::kRemove, false, {"57-2", "12-1"}, ""},
      {{"--import", "-"}, Kind::kImport, false, {}, "-"},
      {{"--import", "new.json"}, Kind::kImport, false, {}, "new.json"},
      {{"--list", "--match", "-cdrom +doors"}, Kind::kList, false, {}, "", "-cdrom +doors"},
      {{"--match=portland", "--list", "--json"}, Kind::kList, true, {}, "", "portland"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args[0] + " " + row.args[1 % row.args.size()]);
    const Options parsed = ParseCommandLine(row.args);
    ASSERT_TRUE(parsed.runDoor) << parsed.message;
    EXPECT_EQ(parsed.tool.kind, row.kind);
    EXPECT_EQ(parsed.tool.json, row.json);
    EXPECT_EQ(parsed.tool.ids, row.ids);
    EXPECT_EQ(parsed.tool.importFile, row.importFile);
    EXPECT_EQ(parsed.tool.match, row.match);
  }
  EXPECT_EQ(ParseCommandLine({"--home", "/bbs"}).tool.kind, Kind::kNone);
}

TEST(ParseCommandLine, SysopCommandUsageErrors) {
  const struct {
    Args args;
    std::string message;
  } rows[] = {
      {{"--remove"}, "dialbook: --remove needs the ids of the listings (try --help)\n"},
      {{"--remove", "--home", "x"}, "dialbook: --remove needs the ids of the listings (try --help)\n"},
      {{"--import"}, "dialbook: --import needs a value (try --help)\n"},
      {{"--import", "--home", "x"}, "dialbook: --import needs a value (try --help)\n"},
      {{"--rebuild", "--check"}, "dialbook: one command at a time (--check) (try --help)\n"},
      {{"--check", "--rebuild"}, "dialbook: one command at a time (--rebuild) (try --help)\n"},
      {{"--list", "--remove", "1-1"}, "dialbook: one command at a time (--remove) (try --help)\n"},
      {{"--export"}, "dialbook: --export needs a value (try --help)\n"},
      {{"--export", "html"}, "dialbook: --export writes json or text, not html (try --help)\n"},
      {{"--json"}, "dialbook: --json goes with --list (try --help)\n"},
      {{"--export", "text", "--json"}, "dialbook: --json goes with --list (try --help)\n"},
      {{"--export", "text", "--match", "x"}, "dialbook: --match goes with --list (try --help)\n"},
      {{"--list", "--match"}, "dialbook: --match needs a value (try --help)\n"},
      {{"--list", "--silent", "0"}, "dialbook: --silent takes whole days from 1, not 0 (try --help)\n"},
      {{"--list", "--silent", "x"}, "dialbook: --silent takes whole days from 1, not x (try --help)\n"},
      {{"--list", "--json", "--silent", "9"}, "dialbook: --silent goes with --list (try --help)\n"},
      {{"--export", "text", "--silent", "9"}, "dialbook: --silent goes with --list (try --help)\n"},
      {{"--list", "--export", "json"}, "dialbook: one command at a time (--export) (try --help)\n"},
      {{"--list", "--check"},
       "dialbook: the sysop's commands run alone, not with /C, --check or --rebuild (try --help)\n"},
      {{"/C", "--list"},
       "dialbook: the sysop's commands run alone, not with /C, --check or --rebuild (try --help)\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.message);
    const Options parsed = ParseCommandLine(row.args);
    EXPECT_FALSE(parsed.runDoor);
    EXPECT_EQ(parsed.exitCode, 64);
    EXPECT_EQ(parsed.message, row.message);
  }
}

}  // namespace
}  // namespace dialbook

namespace dialbook {
namespace {

// What a parse gave, in one line, so that two parses compare whole.
std::string Parsed(const Options& o) {
  std::string ids;
  for (const std::string& id : o.tool.ids) ids += id + ",";
  return std::to_string(o.runDoor) + "|" + o.message + "|" + o.door.line.line + "|" +
         o.door.line.monitorPath + "|" + std::to_string(o.door.line.baud) + "|" +
         std::to_string(o.door.line.idleMinutes) + "|" + o.door.dropFile + "|" + o.door.home +
         "|" + std::to_string(static_cast<int>(o.tool.kind)) + "|" + std::to_string(o.tool.json) +
         "|" + ids + "|" + o.tool.importFile;
}

TEST(ParseCommandLine, GnuFormIsTheSpacedForm) {
  const struct {
    Args gnu;
    Args spaced;
  } rows[] = {
      {{"--line=fd:5"}, {"--line", "fd:5"}},
      {{"--dropfile=n2/door.sys"}, {"--dropfile", "n2/door.sys"}},
      {{"--home=/bbs/dbk"}, {"--home", "/bbs/dbk"}},
      {{"--home=a=b"}, {"--home", "a=b"}},
      {{"--monitor=/tmp/mon"}, {"--monitor", "/tmp/mon"}},
      {{"--baud=9600"}, {"--baud", "9600"}},
      {{"--idle=0"}, {"--idle", "0"}},
      {{"--export=json"}, {"--export", "json"}},
      {{"--import=-"}, {"--import", "-"}},
      {{"--remove=57-2", "12-1"}, {"--remove", "57-2", "12-1"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.gnu[0]);
    const Options gnu = ParseCommandLine(row.gnu);
    ASSERT_TRUE(gnu.runDoor) << gnu.message;
    EXPECT_EQ(Parsed(gnu), Parsed(ParseCommandLine(row.spaced)));
  }
}

TEST(ParseCommandLine, HelpListsEveryOptionOfTheTable) {
  EXPECT_EQ(ParseCommandLine({"--help"}).message,
            "Usage: dialbook [/C] [options]\n"
            "A BBS-list door: callers add, change, delete and browse listings of other\n"
            "boards; after each change the two bulletin files are rewritten.\n"
            "\n"
            "  /C, /c            set-up mode: type the five values of Dbk.cfg first\n"
            "  --line stdio      the caller is on standard input and output (default)\n"
            "  --line PATH       the caller is on a serial device or pseudo-terminal\n"
            "  --line fd:N       the caller is on descriptor N, left open by the board\n"
            "  --dropfile PATH   the DOOR.SYS or door32.sys to read (one per node)\n"
            "  --home DIR        the installation directory (default: the current one)\n"
            "  --monitor PATH    where the sysop's view of a remote visit goes\n"
            "  --remote          a remote caller, even when DOOR.SYS says COM0:\n"
            "  --alias           the caller's name is door32.sys line 7 (handle), not line 6\n"
            "  --utf8            the caller's terminal speaks UTF-8\n"
            "  --no-telnet       the caller's socket carries plain bytes, no telnet\n"
            "  --baud N          set the serial line to N bits per second (default: as it is)\n"
            "  --idle MINUTES    inactivity limit for a remote caller (default 10, 0: none)\n"
            "  --check           check the installation and name each problem in a line\n"
            "  --as USER         with --check: check as USER would run the door (root)\n"
            "  --rebuild         rewrite the bulletins and Dialbook.ini's outputs now\n"
            "  --list            every listing: id, RECORD-N, owner, board, telephone, place\n"
            "  --list --json     print every listing as the JSON export\n"
            "  --match WORDS     with --list: only the listings holding every word, and the\n"
            "                    flags as +doors or -cdrom (files, doors, cdrom, fido, free)\n"
            "  --silent DAYS     with --list: only the boards --verify found silent that long\n"
            "  --export FORMAT   write the whole directory to standard output (json, text)\n"
            "  --edit ID F=V...  set a listing's fields, F one of --export json's names\n"
      "                    (boardName, telnet, ...), as the form checks them\n"
      "  --remove ID...    remove the listings with these ids (or RECORD-N), all or none\n"
            "  --import FILE     add or update the listings of a JSON export\n"
            "  --verify          check each board answers at its telnet (or SSH) address\n"
            "  --net-keygen      make the board's key for sharing the directory (Dialbook.key)\n"
            "  --net-export      post this board's changes to the shared directory's echo area\n"
            "  --net-state       with --net-export: post a STATE of every listing now\n"
            "  --net-import      apply the other boards' messages from the echo area\n"
            "  --net-dump        print every listing of every board by origin and id, every field\n"
            "  --help, -h, --version, -V\n"
            "\n"
            "Exit codes: 0 normal end; 1 the caller's line cannot be opened (no driver);\n"
            "3 the caller left (hang-up, end of input, a signal, idle or time limit);\n"
            "27 a write past the file-size limit; 64 usage error; 65 a drop file the door\n"
            "cannot use; 71 no descriptor left at start; 124 a file it reads is not a\n"
            "regular file; any other code is the errno of a failed file operation, named\n"
            "in a one-line report. --check ends with 0 when all is well, 1 otherwise;\n"
            "--rebuild with 0 when every file was written, 1 otherwise. The sysop's\n"
            "commands end with 0 when done; 65 an import or an id they cannot use\n"
            "(nothing changed); 1 the list must be mended first (a change cut short or\n"
            "an index entry it cannot read); 75 another node held the list past the\n"
            "wait (--rebuild too; --check: about two seconds).\n");
}

}  // namespace
}  // namespace dialbook
