/*
 * Feeds argument lists to ParseCommandLine and compares the returned CommandLine field by field,
 * without starting a door. The lists leave out the program's name, so element 0 is argument one.
 * An accepted line is judged by runDoor being true and by what landed in door, line and tool; a
 * refused one by runDoor being false, exit code 64 and the exact text of the message. Help and
 * version share the refused shape but carry exit code 0.
 */
#include "startup/command_line.h"

#include <gtest/gtest.h>

namespace dialbook {
namespace {

using Args = std::vector<std::string>;

// Position and spelling both count: "/C" behind another word leaves setup false, and so does
// "/CX". These near misses are ignored rather than refused, which is why runDoor stays true for
// each row.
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
    // The row without arguments has no element 0, and indexing an empty vector is undefined, so it
    // gets a label of its own.
    SCOPED_TRACE(row.args.empty() ? "none" : row.args[0]);
    const CommandLine parsed = ParseCommandLine(row.args);
    EXPECT_TRUE(parsed.runDoor);
    EXPECT_EQ(parsed.door.setup, row.setup);
  }
}

TEST(ParseCommandLine, Options) {
  // The trailing "stray" has no dash and is passed over without spoiling the options before it. An
  // idle limit of 0 is a value in its own right, distinct from the default of 10.
  const CommandLine parsed = ParseCommandLine(
      {"/c", "--line", "fd:5", "--dropfile", "n2/door.sys", "--home", "/bbs/dbk", "--monitor",
       "/tmp/mon", "--remote", "--utf8", "--idle", "0", "--alias", "stray"});
  ASSERT_TRUE(parsed.runDoor);
  EXPECT_EQ(parsed.line.line, "fd:5");
  // The relative path comes back as typed; joining it to the starting directory is left to
  // DropFileOption, which must run before the change into --home.
  EXPECT_EQ(parsed.door.dropFile, "n2/door.sys");
  EXPECT_EQ(parsed.door.home, "/bbs/dbk");
  EXPECT_EQ(parsed.line.monitorPath, "/tmp/mon");
  EXPECT_TRUE(parsed.door.remote);
  EXPECT_TRUE(parsed.line.utf8);
  EXPECT_EQ(parsed.line.idleMinutes, 0);
  EXPECT_TRUE(parsed.door.alias);
  EXPECT_TRUE(parsed.door.lineGiven);
  // Without --line a door32.sys may name the caller's line.
  EXPECT_FALSE(ParseCommandLine({"--dropfile", "door32.sys"}).door.lineGiven);
  // "stdio" is also the default, so line.line cannot show whether the option was typed. Only
  // lineGiven can, and Visit relies on it to decide whether a door32.sys handle may replace the
  // line.
  EXPECT_TRUE(ParseCommandLine({"--line", "stdio"}).door.lineGiven);
  EXPECT_FALSE(ParseCommandLine({}).door.alias);
  EXPECT_EQ(ParseCommandLine({}).line.line, "stdio");
  EXPECT_EQ(ParseCommandLine({}).line.idleMinutes, 10);
}

TEST(ParseCommandLine, UsageErrorsEndWith64) {
  // The messages are compared whole, with the final newline. An empty value, as in --home "", is
  // refused with the same words as a value that is absent.
  const std::pair<Args, std::string> rows[] = {
      {{"--bogus"}, "dialbook: unknown option --bogus (try --help)\n"},
      {{"--line"}, "dialbook: --line needs a value (try --help)\n"},
      {{"--line", "fd:x"}, "dialbook: bad descriptor in --line fd:x (try --help)\n"},
      {{"--idle", "-3"}, "dialbook: --idle takes whole minutes, not -3 (try --help)\n"},
      {{"--home", ""}, "dialbook: --home needs a value (try --help)\n"},
      // A word with one dash is an option too: never a visit, never set-up.
      {{"-c"}, "dialbook: unknown option -c (try --help)\n"},
      {{"/C", "-remote"}, "dialbook: unknown option -remote (try --help)\n"},
      {{"-"}, "dialbook: unknown option - (try --help)\n"},
      {{"-help"}, "dialbook: unknown option -help (try --help)\n"},
  };
  for (const auto& [args, message] : rows) {
    SCOPED_TRACE(args[0]);
    const CommandLine parsed = ParseCommandLine(args);
    EXPECT_FALSE(parsed.runDoor);
    EXPECT_EQ(parsed.exitCode, 64);
    EXPECT_EQ(parsed.message, message);
  }
}

TEST(ParseCommandLine, HelpAndVersion) {
  const CommandLine help = ParseCommandLine({"--help"});
  EXPECT_FALSE(help.runDoor);
  EXPECT_EQ(help.exitCode, 0);
  // rfind with position 0 can match only at the very start, so this pins the usage line and leaves
  // the rest of the help text free to change.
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
  // The json flag has two sources: --json beside --list, in either order, and the word after
  // --export. Ids keep the order typed and stop at the next option, so --home still gets its own
  // value. A lone "-" is refused as an option but accepted as the value of --import.
  const struct {
    Args args;
    Kind kind;
    bool json;
    Args ids;
    std::string importFile;
  } rows[] = {
      {{"--list", "--home", "/bbs"}, Kind::kList, false, {}, ""},
      {{"--json", "--list"}, Kind::kList, true, {}, ""},
      {{"--export", "json"}, Kind::kExport, true, {}, ""},
      {{"--export", "text"}, Kind::kExport, false, {}, ""},
      {{"--remove", "57-2", "12-1", "--home", "/bbs"}, Kind::kRemove, false, {"57-2", "12-1"}, ""},
      {{"--import", "-"}, Kind::kImport, false, {}, "-"},
      {{"--import", "new.json"}, Kind::kImport, false, {}, "new.json"},
  };
  for (const auto& row : rows) {
    // 1 % size is 1 for two or more arguments and 0 for a single one, so the label cannot index
    // past the end of a short row.
    SCOPED_TRACE(row.args[0] + " " + row.args[1 % row.args.size()]);
    const CommandLine parsed = ParseCommandLine(row.args);
    ASSERT_TRUE(parsed.runDoor) << parsed.message;
    EXPECT_EQ(parsed.tool.kind, row.kind);
    EXPECT_EQ(parsed.tool.json, row.json);
    EXPECT_EQ(parsed.tool.ids, row.ids);
    EXPECT_EQ(parsed.tool.importFile, row.importFile);
  }
  EXPECT_EQ(ParseCommandLine({"--home", "/bbs"}).tool.kind, Kind::kNone);
}

TEST(ParseCommandLine, SysopCommandUsageErrors) {
  // An option straight after --remove is not taken for an id, so "--remove --home x" counts as
  // having none. When two commands meet, the message names the second.
  const struct {
    Args args;
    std::string message;
  } rows[] = {
      {{"--remove"}, "dialbook: --remove needs the ids of the listings (try --help)\n"},
      {{"--remove", "--home", "x"}, "dialbook: --remove needs the ids of the listings (try --help)\n"},
      {{"--import"}, "dialbook: --import needs a value (try --help)\n"},
      {{"--list", "--remove", "1-1"}, "dialbook: one command at a time (--remove) (try --help)\n"},
      {{"--export"}, "dialbook: --export needs a value (try --help)\n"},
      {{"--export", "html"}, "dialbook: --export writes json or text, not html (try --help)\n"},
      {{"--json"}, "dialbook: --json goes with --list (try --help)\n"},
      {{"--export", "text", "--json"}, "dialbook: --json goes with --list (try --help)\n"},
      {{"--list", "--export", "json"}, "dialbook: one command at a time (--export) (try --help)\n"},
      {{"--list", "--check"},
       "dialbook: the sysop's commands run alone, not with /C, --check or --rebuild (try --help)\n"},
      {{"/C", "--list"},
       "dialbook: the sysop's commands run alone, not with /C, --check or --rebuild (try --help)\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.message);
    const CommandLine parsed = ParseCommandLine(row.args);
    EXPECT_FALSE(parsed.runDoor);
    EXPECT_EQ(parsed.exitCode, 64);
    EXPECT_EQ(parsed.message, row.message);
  }
}

}  // namespace
}  // namespace dialbook
