/*
 * Turns the program's words into a CommandLine: settings for the door and the line, one sysop
 * command at most, or a message with an exit code. ParseCommandLine goes through the words from
 * left to right and returns at once for help, version or the first word it cannot use. Rules that
 * tie options together are checked after the loop, so those options may come in either order.
 * FinishCommandLine then prints the message and passes on the code.
 */
#include "startup/command_line.h"

#include <cstdio>
#include <cstdlib>

#include "doorio/program_end.h"
#include "doorio/posix/terminal_posix.h"
#include "startup/version.h"

namespace dialbook {
namespace {

// Nothing ties this text to the parser, so an option added, renamed or given another default there
// has to be changed here by hand.
constexpr const char* kHelp =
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
    "  --monitor PATH    where the sysop's view of a remote stdio visit goes\n"
    "  --remote          a remote caller, even when DOOR.SYS says COM0:\n"
    "  --alias           the caller's name is door32.sys line 7 (handle), not line 6\n"
    "  --utf8            the caller's terminal speaks UTF-8\n"
    "  --no-telnet       the caller's socket carries plain bytes, no telnet\n"
    "  --baud N          set the serial line to N bits per second (default: as it is)\n"
    "  --idle MINUTES    inactivity limit for a remote caller (default 10, 0: none)\n"
    "  --check           check the installation and name each problem in a line\n"
    "  --rebuild         rewrite the bulletins and Dialbook.ini's outputs now\n"
    "  --list            print every listing: id, owner, board, telephone, location\n"
    "  --list --json     print every listing as the JSON export\n"
    "  --export FORMAT   write the whole directory to standard output (json, text)\n"
    "  --remove ID...    remove the listings with these ids (RECORD-N), all or none\n"
    "  --import FILE     add the listings of a JSON export, all or none\n"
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
    "wait (--check: about two seconds).\n";

// Names the sysop's command; one per command line.
bool SetTool(CommandLine& result, SysopTool::Kind kind) {
  // The first command stays; a second one is refused even when it is the same, as in `--list
  // --list`.
  if (result.tool.kind != SysopTool::Kind::kNone) return false;
  result.tool.kind = kind;
  return true;
}

bool IsNumber(const std::string& text) {
  // Six digits at most keep the value within 999999, which std::atoi can turn into an int; an
  // empty text, a sign or a space is refused.
  if (text.empty() || text.size() > 6) return false;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return false;
  }
  return true;
}

CommandLine Usage(const std::string& problem) {
  // Starts from a fresh result, so nothing parsed before the bad word is carried along.
  CommandLine result;
  result.runDoor = false;
  result.exitCode = kExitUsage;
  result.message = "dialbook: " + problem + " (try --help)\n";
  return result;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine result;
  bool jsonOption = false;
  // Set-up counts only as the first word. Anywhere else `/C` has no dash and is passed over in the
  // loop.
  result.door.setup = !args.empty() && (args[0] == "/C" || args[0] == "/c");
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word.rfind("--", 0) != 0) {
      // Other words are ignored, as ever; but a word with a dash is meant as
      // an option, and a typing slip must never turn into a caller's visit.
      if (word.empty() || word[0] != '-') continue;
      if (word != "-h" && word != "-V") return Usage("unknown option " + word);
    }
    if (word == "--help" || word == "-h" || word == "--version" || word == "-V") {
      result.runDoor = false;
      result.message = word == "--help" || word == "-h" ? kHelp : kVersionLine;
      // Returns before the remaining words are looked at, so `--help --bogus` shows the help while
      // `--bogus --help` is a usage error.
      return result;
    }
    if (word == "--remote") {
      result.door.remote = true;
      continue;
    }
    if (word == "--alias") {
      result.door.alias = true;
      continue;
    }
    if (word == "--check") {
      result.door.check = true;
      continue;
    }
    if (word == "--rebuild") {
      result.door.rebuild = true;
      continue;
    }
    if (word == "--utf8") {
      result.line.utf8 = true;
      continue;
    }
    if (word == "--no-telnet") {
      result.line.telnet = false;
      continue;
    }
    if (word == "--list" || word == "--remove") {
      const bool list = word == "--list";
      if (!SetTool(result, list ? SysopTool::Kind::kList : SysopTool::Kind::kRemove)) {
        return Usage("one command at a time (" + word + ")");
      }
      // The ids are the words after --remove, up to the next option.
      while (!list && i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '-') {
        // Stepping `i` here makes the outer loop go on after the last id. Only an id's first
        // character is tested, so the dash inside RECORD-1 does not end the list.
        result.tool.ids.push_back(args[++i]);
      }
      if (!list && result.tool.ids.empty()) return Usage("--remove needs the ids of the listings");
      continue;
    }
    if (word == "--json") {
      // Kept aside until the loop is over, because `--json` may stand before `--list`.
      jsonOption = true;
      continue;
    }
    const bool takesValue = word == "--line" || word == "--dropfile" || word == "--home" ||
                            word == "--monitor" || word == "--idle" || word == "--baud" ||
                            word == "--export" || word == "--import";
    // An option with a value needs a place in this list and a branch below; without a branch it
    // would end up in the last one, as `--idle`.
    if (!takesValue) return Usage("unknown option " + word);
    if (i + 1 == args.size() || args[i + 1].empty()) return Usage(word + " needs a value");
    const std::string& value = args[++i];
    if (word == "--line") {
      // `fd:` alone is refused too, since IsNumber takes no empty text; other values are stored as
      // given, without opening or testing anything.
      if (value.rfind("fd:", 0) == 0 && !IsNumber(value.substr(3))) {
        return Usage("bad descriptor in --line " + value);
      }
      result.line.line = value;
      result.door.lineGiven = true;
    } else if (word == "--dropfile") {
      result.door.dropFile = value;
    } else if (word == "--home") {
      result.door.home = value;
    } else if (word == "--monitor") {
      result.line.monitorPath = value;
    } else if (word == "--baud") {
      const bool digits = value.find_first_not_of("0123456789") == std::string::npos;
      // Seven digits at most keep std::atol from overflowing. Anything longer or not all digits
      // becomes 0 and goes to LineSpeedKnown like any other speed.
      const long baud = digits && value.size() <= 7 ? std::atol(value.c_str()) : 0;
      if (!LineSpeedKnown(baud)) return Usage("--baud takes a serial line speed, not " + value);
      result.line.baud = baud;
    } else if (word == "--export" || word == "--import") {
      const bool isExport = word == "--export";
      if (!SetTool(result, isExport ? SysopTool::Kind::kExport : SysopTool::Kind::kImport)) {
        return Usage("one command at a time (" + word + ")");
      }
      if (isExport && value != "json" && value != "text") {
        return Usage("--export writes json or text, not " + value);
      }
      if (isExport) result.tool.json = value == "json";
      else result.tool.importFile = value;
    } else {
      // `--idle` is the one option left here. 0 passes, and so does anything up to 999999.
      if (!IsNumber(value)) return Usage("--idle takes whole minutes, not " + value);
      result.line.idleMinutes = std::atoi(value.c_str());
    }
  }
  const SysopTool::Kind tool = result.tool.kind;
  if (jsonOption && tool != SysopTool::Kind::kList) return Usage("--json goes with --list");
  if (jsonOption) result.tool.json = true;
  // `/C` was read before the loop and the other two may follow the command, so the test has to
  // wait until here.
  if (tool != SysopTool::Kind::kNone && (result.door.check || result.door.rebuild || result.door.setup)) {
    return Usage("the sysop's commands run alone, not with /C, --check or --rebuild");
  }
  return result;
}

int FinishCommandLine(const CommandLine& commandLine) {
  // Code 0 sends the text to standard output, so help can be piped; errors go to standard error.
  // An empty message prints nothing.
  std::fputs(commandLine.message.c_str(), commandLine.exitCode == 0 ? stdout : stderr);
  return commandLine.exitCode;
}

}  // namespace dialbook
