/*
 * Turns the words of the command line into one Options value, which either lets the door or a
 * sysop's command run or carries a message and an exit code to end with. ParseCommandLine walks
 * the words once, looks each option up in the table kOptions, gathers the values its row asks for
 * and lets the row's function store them. Rules such as --json needing --list are checked after
 * the walk, so those options may come in either order. The same table feeds the help text and the
 * search for the option a mistyped word came near to. The first problem ends the parse with a
 * fresh Options from Usage.
 */
#include "startup/command_line.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "doorio/decoders/utf8.h"
#include "doorio/program_end.h"
#include "doorio/posix/terminal_posix.h"
#include "startup/version.h"

namespace dialbook {
namespace {

using Values = std::vector<std::string>;

// What an option takes after its name (or after "=" in the GNU form).
enum class OptionValue {
  kNone,   // nothing: "--remote"
  kOne,    // one word: "--home DIR", "--home=DIR"
  kWords,  // the words up to the next option: "--remove ID..."
};

// One option: its name, what it takes, its line of --help, and what it does.
// A new option is one row here (and its field in Options).
struct OptionRow {
  // The views point at string literals, so they stay valid for the whole run. FindOption passes
  // over rows with an empty name, which is why those rows can leave `apply` null.
  std::string_view name;  // as typed; "" for a further help line of the row above
  OptionValue value;
  std::string_view tag;   // the help line's left column ("--home DIR"); "": no line
  // A row with neither tag nor help prints nothing: -h, --version and -V are listed by the tag of
  // the --help row instead.
  std::string_view help;  // the help line's right column
  // Applies the option's values to `options`; returns "" or the usage problem.
  std::string (*apply)(Options& options, const Values& values);
};

constexpr std::string_view kHelpHead =
    "Usage: dialbook [/C] [options]\n"
    "A BBS-list door: callers add, change, delete and browse listings of other\n"
    "boards; after each change the two bulletin files are rewritten.\n"
    "\n";

// The codes are written out by hand here, so a change to an exit code elsewhere does not reach
// this text by itself.
constexpr std::string_view kHelpTail =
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
    "wait (--rebuild too; --check: about two seconds).\n";

// The help lines' left column, after two spaces.
constexpr std::size_t kTagWidth = 18;

// Names the sysop's command; one per command line.
std::string SetTool(Options& options, SysopTool::Kind kind, std::string_view name) {
  // The same command given twice is refused too. Rows with values call this before they look at
  // the values, so "--list --export html" reports the second command and not the format.
  if (options.tool.kind != SysopTool::Kind::kNone) {
    return "one command at a time (" + std::string(name) + ")";
  }
  options.tool.kind = kind;
  return "";
}

// One to six digits, with no sign or space; leading zeros pass. The limit keeps the number at
// 999999 or less, so the rows can hand the text to atoi without overflow.
bool IsNumber(const std::string& text) {
  if (text.empty() || text.size() > 6) return false;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return false;
  }
  return true;
}

// Declared ahead because the two need each other: kOptions points to Help, and Help reads kOptions
// through HelpText.
std::string Help(Options& options, const Values&);
// exitCode stays 0, which sends the message to standard output. Clearing runDoor is what makes
// ParseCommandLine stop at this option.
std::string Version(Options& options, const Values&) {
  options.runDoor = false;
  options.message = kVersionLine;
  return "";
}

// Every option, in the order --help lists them.
const std::vector<OptionRow> kOptions = {
    {"", OptionValue::kNone, "/C, /c", "set-up mode: type the five values of Dbk.cfg first",
     nullptr},
    {"--line", OptionValue::kOne, "--line stdio",
     "the caller is on standard input and output (default)",
     [](Options& o, const Values& v) -> std::string {
       // Only the "fd:" form is checked: "fd:5" passes, "fd:" and "fd:x" are refused. Other words
       // are stored unchecked, as a path can be nearly anything.
       if (v[0].rfind("fd:", 0) == 0 && !IsNumber(v[0].substr(3))) {
         return "bad descriptor in --line " + v[0];
       }
       o.door.line.line = v[0];
       // "stdio" is also the default, so the text alone cannot show whether --line was typed.
       o.door.lineGiven = true;
       return "";
     }},
    {"", OptionValue::kNone, "--line PATH", "the caller is on a serial device or pseudo-terminal",
     nullptr},
    {"", OptionValue::kNone, "--line fd:N", "the caller is on descriptor N, left open by the board",
     nullptr},
    {"--dropfile", OptionValue::kOne, "--dropfile PATH",
     "the DOOR.SYS or door32.sys to read (one per node)",
     [](Options& o, const Values& v) -> std::string {
       o.door.dropFile = v[0];
       return "";
     }},
    {"--home", OptionValue::kOne, "--home DIR",
     "the installation directory (default: the current one)",
     [](Options& o, const Values& v) -> std::string {
       o.door.home = v[0];
       return "";
     }},
    {"--monitor", OptionValue::kOne, "--monitor PATH",
     "where the sysop's view of a remote visit goes",
     [](Options& o, const Values& v) -> std::string {
       o.door.line.monitorPath = v[0];
       return "";
     }},
    {"--remote", OptionValue::kNone, "--remote", "a remote caller, even when DOOR.SYS says COM0:",
     [](Options& o, const Values&) -> std::string {
       o.door.remote = true;
       return "";
     }},
    {"--alias", OptionValue::kNone, "--alias",
     "the caller's name is door32.sys line 7 (handle), not line 6",
     [](Options& o, const Values&) -> std::string {
       o.door.alias = true;
       return "";
     }},
    {"--utf8", OptionValue::kNone, "--utf8", "the caller's terminal speaks UTF-8",
     [](Options& o, const Values&) -> std::string {
       o.door.line.utf8 = true;
       return "";
     }},
    {"--no-telnet", OptionValue::kNone, "--no-telnet",
     "the caller's socket carries plain bytes, no telnet",
     [](Options& o, const Values&) -> std::string {
       o.door.line.telnet = false;
       return "";
     }},
    {"--baud", OptionValue::kOne, "--baud N",
     "set the serial line to N bits per second (default: as it is)",
     [](Options& o, const Values& v) -> std::string {
       const bool digits = v[0].find_first_not_of("0123456789") == std::string::npos;
       // IsNumber is not used because its six digits would shut out speeds of 1000000 and up. Text
       // that is not all digits, or is longer than seven, becomes 0 here, and LineSpeedKnown has
       // the last word on the number.
       const long baud = digits && v[0].size() <= 7 ? std::atol(v[0].c_str()) : 0;
       if (!LineSpeedKnown(baud)) return "--baud takes a serial line speed, not " + v[0];
       o.door.line.baud = baud;
       return "";
     }},
    {"--idle", OptionValue::kOne, "--idle MINUTES",
     "inactivity limit for a remote caller (default 10, 0: none)",
     [](Options& o, const Values& v) -> std::string {
       // Only the form is checked, as 0 is a valid answer. "-3" does get here, since one dash
       // alone does not make a word an option's name, and fails on the dash.
       if (!IsNumber(v[0])) return "--idle takes whole minutes, not " + v[0];
       o.door.line.idleMinutes = std::atoi(v[0].c_str());
       return "";
     }},
    {"--check", OptionValue::kNone, "--check",
     "check the installation and name each problem in a line",
     [](Options& o, const Values&) -> std::string {
       // The --rebuild row makes the same test the other way round, so whichever comes second is
       // refused and named. Both are flags in DoorOptions, which SetTool does not look at.
       if (o.door.rebuild) return "one command at a time (--check)";
       o.door.check = true;
       return "";
     }},
    {"--as", OptionValue::kOne, "--as USER",
     "with --check: check as USER would run the door (root)",
     [](Options& o, const Values& v) -> std::string {
       o.door.checkAs = v[0];
       return "";
     }},
    {"--rebuild", OptionValue::kNone, "--rebuild",
     "rewrite the bulletins and Dialbook.ini's outputs now",
     [](Options& o, const Values&) -> std::string {
       if (o.door.check) return "one command at a time (--rebuild)";
       o.door.rebuild = true;
       return "";
     }},
    {"--list", OptionValue::kNone, "--list",
     "every listing: id, RECORD-N, owner, board, telephone, place",
     [](Options& o, const Values&) { return SetTool(o, SysopTool::Kind::kList, "--list"); }},
    {"--json", OptionValue::kNone, "--list --json", "print every listing as the JSON export",
     [](Options& o, const Values&) -> std::string {
       // Kept apart from tool.json, which "--export json" sets as well; the check after the walk
       // must know that --json itself was typed.
       o.json = true;
       return "";
     }},
    {"--match", OptionValue::kOne, "--match WORDS",
     "with --list: only the listings holding every word, and the",
     [](Options& o, const Values& v) -> std::string {
       o.tool.match = v[0];
       return "";
     }},
    {"", OptionValue::kNone, "", "flags as +doors or -cdrom (files, doors, cdrom, fido, free)",
     nullptr},
    {"--silent", OptionValue::kOne, "--silent DAYS",
     "with --list: only the boards --verify found silent that long",
     [](Options& o, const Values& v) -> std::string {
       // IsNumber comes first so that atoi sees digits only. 1 to 36500 is accepted; 0 is refused,
       // and the check after the walk relies on that when it reads a silentDays above 0 as
       // "given".
       if (!IsNumber(v[0]) || std::atoi(v[0].c_str()) < 1 || std::atoi(v[0].c_str()) > 36500) {
         return "--silent takes whole days from 1, not " + v[0];
       }
       o.tool.silentDays = std::atoi(v[0].c_str());
       return "";
     }},
    {"--export", OptionValue::kOne, "--export FORMAT",
     "write the whole directory to standard output (json, text)",
     [](Options& o, const Values& v) -> std::string {
       if (std::string problem = SetTool(o, SysopTool::Kind::kExport, "--export"); !problem.empty()) {
         return problem;
       }
       if (v[0] != "json" && v[0] != "text") return "--export writes json or text, not " + v[0];
       // Text leaves this false. --json cannot turn it on afterwards, because that option is
       // refused without --list.
       o.tool.json = v[0] == "json";
       return "";
     }},
    {"--edit", OptionValue::kWords, "--edit ID F=V...",
     "set a listing's fields, F one of --export json's names",
     [](Options& o, const Values& v) -> std::string {
       if (std::string problem = SetTool(o, SysopTool::Kind::kEdit, "--edit"); !problem.empty()) {
         return problem;
       }
       // Only the count is checked here; whether each further word has the form FIELD=VALUE is not
       // looked at.
       if (v.size() < 2) return "--edit needs the listing's id and FIELD=VALUE";
       o.tool.ids = {v[0]};
       // The first word is the id and the rest are edits: "57-2 a=1 b=2" gives ids {57-2} and
       // edits {a=1, b=2}.
       o.tool.edits.assign(v.begin() + 1, v.end());
       return "";
     }},
    {"", OptionValue::kNone, "", "(boardName, telnet, ...), as the form checks them", nullptr},
    {"--remove", OptionValue::kWords, "--remove ID...",
     "remove the listings with these ids (or RECORD-N), all or none",
     [](Options& o, const Values& v) -> std::string {
       if (std::string problem = SetTool(o, SysopTool::Kind::kRemove, "--remove"); !problem.empty()) {
         return problem;
       }
       // A kWords option may arrive with no values at all, unlike a kOne option, so the row has to
       // test for it.
       if (v.empty()) return "--remove needs the ids of the listings";
       o.tool.ids = v;
       return "";
     }},
    {"--import", OptionValue::kOne, "--import FILE", "add or update the listings of a JSON export",
     [](Options& o, const Values& v) -> std::string {
       if (std::string problem = SetTool(o, SysopTool::Kind::kImport, "--import"); !problem.empty()) {
         return problem;
       }
       o.tool.importFile = v[0];
       return "";
     }},
    {"--verify", OptionValue::kNone, "--verify",
     "check each board answers at its telnet (or SSH) address",
     [](Options& o, const Values&) { return SetTool(o, SysopTool::Kind::kVerify, "--verify"); }},
    {"--net-keygen", OptionValue::kNone, "--net-keygen",
     "make the board's key for sharing the directory (Dialbook.key)",
     [](Options& o, const Values&) { return SetTool(o, SysopTool::Kind::kNetKeygen, "--net-keygen"); }},
    {"--net-export", OptionValue::kNone, "--net-export",
     "post this board's changes to the shared directory's echo area",
     [](Options& o, const Values&) { return SetTool(o, SysopTool::Kind::kNetExport, "--net-export"); }},
    {"--net-state", OptionValue::kNone, "--net-state",
     "with --net-export: post a STATE of every listing now",
     [](Options& o, const Values&) -> std::string {
       o.tool.stateNow = true;
       return "";
     }},
    {"--net-import", OptionValue::kNone, "--net-import",
     "apply the other boards' messages from the echo area",
     [](Options& o, const Values&) { return SetTool(o, SysopTool::Kind::kNetImport, "--net-import"); }},
    {"--net-dump", OptionValue::kNone, "--net-dump",
     "print every listing of every board by origin and id, every field",
     [](Options& o, const Values&) { return SetTool(o, SysopTool::Kind::kNetDump, "--net-dump"); }},
    {"--help", OptionValue::kNone, "--help, -h, --version, -V", "", Help},
    {"-h", OptionValue::kNone, "", "", Help},
    {"--version", OptionValue::kNone, "", "", Version},
    {"-V", OptionValue::kNone, "", "", Version},
};

std::string HelpText() {
  std::string text(kHelpHead);
  for (const OptionRow& row : kOptions) {
    // Rows that only give another spelling would otherwise print a blank line.
    if (row.tag.empty() && row.help.empty()) continue;
    text += "  ";
    text += row.tag;
    if (!row.help.empty()) {
      // Pads the tag to kTagWidth: "--home DIR" has 10 characters and gets 8 spaces. A further
      // help line has an empty tag and gets all 18, which lines it up under the text above. A tag
      // of 18 or more still gets two spaces.
      text.append(row.tag.size() < kTagWidth ? kTagWidth - row.tag.size() : 2, ' ');
      text += row.help;
    }
    text += '\n';
  }
  text += kHelpTail;
  return text;
}

std::string Help(Options& options, const Values&) {
  options.runDoor = false;
  options.message = HelpText();
  return "";
}

// Matches the whole name, case included; a shortened form such as "--rem" is not found. The
// pointer leads into kOptions and null means there is no such option.
const OptionRow* FindOption(std::string_view name) {
  for (const OptionRow& row : kOptions) {
    if (!row.name.empty() && row.name == name) return &row;
  }
  return nullptr;
}

// A word that names an option is never taken as another option's value.
bool IsOptionName(const std::string& word) {
  // Any word with two dashes counts, known or not, so a mistyped option is not swallowed as a
  // value. "-" and "-3" do not count and may be values.
  return word.rfind("--", 0) == 0 || word == "-h" || word == "-V";
}

// The edits (insert, delete, change, swap two neighbours) from a to b.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  // d[i][j] is the least number of edits that turns the first i characters of a into the first j
  // of b. The table has a cell for each pair of lengths, so callers should keep both words short.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  // Against an empty word, the first i characters cost i deletions; the next loop does the same
  // for insertions.
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      // The three ways to end: delete from a, insert from b, or keep or change the last character.
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      // Two crossed neighbours count as one edit. "--lsit" is thus 1 from "--list"; as two changes
      // it would be 2, more than that name allows.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// "unknown option WORD", with the long option nearest to it when one is
// near enough to be the one meant.
std::string Unknown(const std::string& word, std::string_view name) {
  // The message shows the word as typed, "=value" included, while only `name` is measured:
  // "--hme=/bbs" is shown whole but compared as "--hme".
  std::string line = "unknown option " + word;
  const OptionRow* nearest = nullptr;
  std::size_t best = 0;
  for (const OptionRow& row : kOptions) {
    // Leaves out the further help lines and the one-letter options, which nearly any short word
    // would be close to.
    if (row.name.rfind("--", 0) != 0) continue;
    // One slip in a short name, two in a long one.
    const std::size_t allowed = std::clamp<std::size_t>((row.name.size() - 2) / 3, 1, 2);
    // A word takes at least as many edits as the lengths differ by: one far
    // longer or shorter than the name is not measured (a pasted line can
    // be thousands of characters).
    const std::size_t apart = name.size() > row.name.size() ? name.size() - row.name.size()
                                                            : row.name.size() - name.size();
    if (apart > allowed) continue;
    const std::size_t distance = EditDistance(name, row.name);
    // The strict comparison keeps the earlier row of kOptions when two names are equally near.
    if (distance <= allowed && (nearest == nullptr || distance < best)) {
      nearest = &row;
      best = distance;
    }
  }
  if (nearest != nullptr) line += "; did you mean " + std::string(nearest->name) + "?";
  return line;
}

Options Usage(const std::string& problem) {
  // Starts from a fresh Options, so nothing that was read before the problem reaches the caller.
  Options result;
  result.runDoor = false;
  result.exitCode = kExitUsage;
  // The words in it are the sysop's as typed, or a script's: shown so that
  // none can end the line or send the terminal a sequence.
  result.message = "dialbook: " + ShownOnTerminal(problem) + " (try --help)\n";
  return result;
}

}  // namespace

Options ParseCommandLine(const std::vector<std::string>& args) {
  Options result;
  // Set-up is decided by the first word alone. The loop below meets that word again and passes
  // over it, as it has no dash.
  result.door.line.setup = !args.empty() && (args[0] == "/C" || args[0] == "/c");
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word.rfind("--", 0) != 0) {
      // Other words are ignored, as ever; but a word with a dash is meant as
      // an option, and a typing slip must never turn into a caller's visit.
      if (word.empty() || word[0] != '-') continue;
      // -h and -V go on to the table like the long names. Any other word with a single dash ends
      // here, so "-c" is neither ignored nor taken for /C.
      if (word != "-h" && word != "-V") return Usage(Unknown(word, word));
    }
    // "--name=value", the GNU form, is "--name value".
    const std::size_t equals = word.rfind("--", 0) == 0 ? word.find('=') : std::string::npos;
    const bool glued = equals != std::string::npos;
    const std::string name = glued ? word.substr(0, equals) : word;
    const OptionRow* row = FindOption(name);
    if (row == nullptr) return Usage(Unknown(word, name));
    // Made anew for each option, so a row sees only its own values.
    Values values;
    switch (row->value) {
      case OptionValue::kNone:
        // Without this, "--remote=yes" would pass and its value be dropped unseen.
        if (glued) return Usage(name + " takes no value");
        break;
      case OptionValue::kOne:
        if (glued) {
          // A value after "=" is taken whatever it starts with, so "--home=--x" works where
          // "--home --x" is refused.
          values.push_back(word.substr(equals + 1));
        } else if (i + 1 < args.size() && !IsOptionName(args[i + 1])) {
          // Moving i on keeps the loop from reading the value as a word of its own. `word` is a
          // reference into args, not tied to i, and still names the option.
          values.push_back(args[++i]);
        }
        // Because of this test, the kOne rows can read v[0] without a check. It also lets an empty
        // checkAs or match mean "not given" further down.
        if (values.empty() || values[0].empty()) return Usage(name + " needs a value");
        break;
      case OptionValue::kWords:
        if (glued && equals + 1 < word.size()) values.push_back(word.substr(equals + 1));
        // Stricter than for a single value: any word with a leading dash ends the list, and so
        // does an empty one. "--remove=57-2 12-1" gives both ids, as the glued one goes in first.
        while (i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '-') {
          values.push_back(args[++i]);
        }
        break;
    }
    // Values are stored as they are read, so a repeated --home keeps the last one.
    if (std::string problem = row->apply(result, values); !problem.empty()) return Usage(problem);
    // Words before --help have already been checked, those after it are not: "--bogus --help" is a
    // usage error, "--help --bogus" prints the help.
    if (!result.runDoor) return result;  // --help or --version: nothing else counts
  }
  if (!result.door.checkAs.empty() && !result.door.check) return Usage("--as goes with --check");
  const SysopTool::Kind tool = result.tool.kind;
  if (result.json && tool != SysopTool::Kind::kList) return Usage("--json goes with --list");
  if (result.tool.stateNow && tool != SysopTool::Kind::kNetExport) {
    return Usage("--net-state goes with --net-export");
  }
  // Past the check above this can only be --list. The assignment is conditional so that it does
  // not clear what "--export json" set.
  if (result.json) result.tool.json = true;
  if (!result.tool.match.empty() && tool != SysopTool::Kind::kList) {
    return Usage("--match goes with --list");
  }
  // --silent is refused together with --json even when --list is there.
  if (result.tool.silentDays > 0 && (tool != SysopTool::Kind::kList || result.json)) {
    return Usage("--silent goes with --list");
  }
  // --home and the other settings remain allowed beside a command; only these three ask for a
  // different kind of run.
  if (tool != SysopTool::Kind::kNone &&
      (result.door.check || result.door.rebuild || result.door.line.setup)) {
    return Usage("the sysop's commands run alone, not with /C, --check or --rebuild");
  }
  return result;
}

int FinishCommandLine(const Options& options) {
  // Help and version can be piped on, while a usage error stays out of a script's standard output.
  std::fputs(options.message.c_str(), options.exitCode == 0 ? stdout : stderr);
  return options.exitCode;
}

}  // namespace dialbook
