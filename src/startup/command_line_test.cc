/*
 * Checks the parser by the Options it returns, without starting a door. Most tests run a table of
 * command lines through ParseCommandLine and compare the fields or the complete message, so a
 * reworded error shows up here. Argument lists begin with the first word after the program's name.
 * The tests share no state; Parsed flattens a result to one string for the test that compares two
 * spellings of the same command line.
 */
#include "startup/command_line.h"

#include <gtest/gtest.h>

#include "doorio/testing/golden.h"

namespace dialbook {
namespace {

using Args = std::vector<std::string>;

// The switch must be the first word and must match whole: "/CX" in first place and "/C" in second
// are both ignored words. Each row still expects runDoor, as a stray word is not an error.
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
    // The empty row has no first word to show, so it gets a name of its own.
    SCOPED_TRACE(row.args.empty() ? "none" : row.args[0]);
    const Options parsed = ParseCommandLine(row.args);
    EXPECT_TRUE(parsed.runDoor);
    EXPECT_EQ(parsed.door.line.setup, row.setup);
  }
}

TEST(ParseCommandLine, Options) {
  // Options with and without values are mixed so that one taking too many or too few words would
  // upset the next. "stray" follows --alias, which takes no value, and must be ignored.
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
  // 0 differs from the default of 10 checked below, so this proves the value was stored.
  EXPECT_EQ(parsed.door.line.idleMinutes, 0);
  EXPECT_TRUE(parsed.door.alias);
  EXPECT_TRUE(parsed.door.lineGiven);
  // Without --line a door32.sys may name the caller's line.
  EXPECT_FALSE(ParseCommandLine({"--dropfile", "door32.sys"}).door.lineGiven);
  // Typing the default value must still count as giving the option.
  EXPECT_TRUE(ParseCommandLine({"--line", "stdio"}).door.lineGiven);
  EXPECT_FALSE(ParseCommandLine({}).door.alias);
  EXPECT_EQ(ParseCommandLine({}).door.line.line, "stdio");
  EXPECT_EQ(ParseCommandLine({}).door.line.idleMinutes, 10);
}

TEST(ParseCommandLine, UsageErrorsEndWith64) {
  // Suggestions depend on the edits a name allows. "--hme" lacks one letter of "--home", which
  // allows (6 - 2) / 3 = 1, so it is named. "--rebuilt" has one wrong letter where "--rebuild"
  // allows 2. "--xyz" is further from every long name than that name allows, so its message ends
  // without a guess.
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
    // Compared whole, with the prefix, the hint and the line end that Usage adds around the row's
    // own text.
    EXPECT_EQ(parsed.message, message);
  }
}

TEST(ParseCommandLine, HelpAndVersion) {
  const Options help = ParseCommandLine({"--help"});
  EXPECT_FALSE(help.runDoor);
  EXPECT_EQ(help.exitCode, 0);
  // Only the start is compared here; the full text is left to the golden test at the end.
  EXPECT_EQ(help.message.rfind("Usage: dialbook [/C] [options]\n", 0), 0u);
  // The version is spelled out, so a new kVersionLine needs this line and the one for "/C -V"
  // changed too.
  EXPECT_EQ(ParseCommandLine({"--version"}).message, "dialbook 1.0.0\n");
  // The short forms, asked for by habit, anywhere on the line.
  EXPECT_EQ(ParseCommandLine({"-h"}).message, help.message);
  // Shows that -V wins over set-up mode, though /C was read first.
  EXPECT_EQ(ParseCommandLine({"/C", "-V"}).message, "dialbook 1.0.0\n");
  // The ignored word must not end the walk before -V is reached.
  EXPECT_FALSE(ParseCommandLine({"stray", "-V"}).runDoor);
  // A word without a dash stays ignored, "help" among them.
  EXPECT_TRUE(ParseCommandLine({"help"}).runDoor);
}

}  // namespace
}  // namespace dialbook

namespace dialbook {
namespace {

// The rows cover what is easy to lose: --json typed before --list, "-" as a file name, several ids
// that stop at the next option, and a --match value with a leading dash, which is allowed because
// only "--", -h and -V mark an option's name.
TEST(ParseCommandLine, SysopCommands) {
  using Kind = SysopTool::Kind;
  const struct {
    Args args;
    Kind kind;
    bool json;
    Args ids;
    std::string importFile;
    // The default lets rows without --match leave the last field out.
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
    // The remainder keeps the index in range: it is 1 for two or more words and 0 for a single
    // one.
    SCOPED_TRACE(row.args[0] + " " + row.args[1 % row.args.size()]);
    const Options parsed = ParseCommandLine(row.args);
    // A failure ends the test at this row and prints the usage error, which says more than a list
    // of wrong fields.
    ASSERT_TRUE(parsed.runDoor) << parsed.message;
    EXPECT_EQ(parsed.tool.kind, row.kind);
    EXPECT_EQ(parsed.tool.json, row.json);
    EXPECT_EQ(parsed.tool.ids, row.ids);
    EXPECT_EQ(parsed.tool.importFile, row.importFile);
    EXPECT_EQ(parsed.tool.match, row.match);
  }
  // Settings alone must not select a command, or a normal visit would turn into one.
  EXPECT_EQ(ParseCommandLine({"--home", "/bbs"}).tool.kind, Kind::kNone);
}

// Three kinds of refusal are mixed here. A missing value is found while the words are gathered:
// "--remove --home x" stops at --home with no ids. A wrong value or a second command is refused by
// the option's row. A bad pairing, such as --json without --list, is found only after the last
// word.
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
    // The message labels the row, because several rows start with the same words.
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
  // Each id ends with a comma, so {"1", "2"} and {"12"} give different text.
  std::string ids;
  for (const std::string& id : o.tool.ids) ids += id + ",";
  // Holds only the fields that the rows below set, not --match or --silent for instance. An option
  // added to those rows needs its field here, or a lost value would go unnoticed.
  return std::to_string(o.runDoor) + "|" + o.message + "|" + o.door.line.line + "|" +
         o.door.line.monitorPath + "|" + std::to_string(o.door.line.baud) + "|" +
         std::to_string(o.door.line.idleMinutes) + "|" + o.door.dropFile + "|" + o.door.home +
         "|" + std::to_string(static_cast<int>(o.tool.kind)) + "|" + std::to_string(o.tool.json) +
         "|" + ids + "|" + o.tool.importFile;
}

// Each pair must give the same result whether the value follows "=" or a space. "--home=a=b"
// guards the split at the first "=", and "--remove=57-2 12-1" the joining of a glued value with
// the words after it.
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
    // Two usage errors with the same message would also compare equal, so the row must first be
    // shown to parse.
    ASSERT_TRUE(gnu.runDoor) << gnu.message;
    EXPECT_EQ(Parsed(gnu), Parsed(ParseCommandLine(row.spaced)));
  }
}

TEST(ParseCommandLine, HelpListsEveryOptionOfTheTable) {
  // A new or reworded row in kOptions changes this text, and so do kHelpHead and kHelpTail;
  // help.txt has to change with them.
  ExpectGolden("help.txt", ParseCommandLine({"--help"}).message);
}

}  // namespace
}  // namespace dialbook
