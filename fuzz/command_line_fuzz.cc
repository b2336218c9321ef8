// The sysop's command line and the listing ids it names. The input is the
// arguments, separated by NUL bytes.
// - Each argument as a listing id: ParseListingId takes exactly "RECORD-N"
//   with a record from 0 to 32767 and a number from 1 to 32767, plain
//   decimal with leading zeros allowed, as a plain reading gives them; the
//   id it gives spells the record without the zeros.
// - The whole command line: ParseCommandLine never ends the program; it
//   either runs or gives an exit code of 0 (help, version) or 64 (a usage
//   error in one line on standard error); "/C" or "/c" as the first
//   argument, and nothing else, asks for set-up; and a word without a
//   leading "-" added at the end changes nothing unless the option before
//   it takes a value (or it is one more id for --remove).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doorio/program_end.h"
#include "fuzz_support.h"
#include "listings/listing_ids.h"
#include "startup/command_line.h"

namespace {

using namespace dialbook;

// A plain decimal from `least` to 32767, zeros before it allowed.
std::optional<int> Decimal(std::string_view text, int least) {
  if (text.empty()) return std::nullopt;
  long value = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    value = std::min(value * 10 + (ch - '0'), 100000L);
  }
  if (value < least || value > 32767) return std::nullopt;
  return static_cast<int>(value);
}

void CheckListingId(const std::string& text) {
  std::optional<int> record;
  std::optional<int> number;
  const std::size_t dash = text.find('-');
  if (dash != std::string::npos) {
    record = Decimal(std::string_view(text).substr(0, dash), 0);
    number = Decimal(std::string_view(text).substr(dash + 1), 1);
  }
  const std::optional<ListingId> id = ParseListingId(text);
  if (!record || !number) {
    fuzz::Expect(!id.has_value(),
                 [&] { return "\"" + fuzz::Escaped(text) + "\" taken for a listing id"; });
    return;
  }
  fuzz::Expect(id.has_value() && id->record == std::to_string(*record) && id->number == *number,
               [&] {
                 return "\"" + fuzz::Escaped(text) + "\" not read as listing " +
                        std::to_string(*record) + "-" + std::to_string(*number);
               });
}

Options Parse(const std::vector<std::string>& args) {
  try {
    return ParseCommandLine(args);
  } catch (const ProgramEnded& end) {
    fuzz::Fail("ParseCommandLine ended the program with " + std::to_string(end.exitCode));
  }
}

std::string Describe(const Options& options) {
  const DoorOptions& door = options.door;
  std::string text = std::to_string(options.runDoor) + " " + std::to_string(options.exitCode) +
                     " " + options.message + " setup " + std::to_string(door.line.setup) +
                     " check " + std::to_string(door.check) + " rebuild " +
                     std::to_string(door.rebuild) + " remote " + std::to_string(door.remote) +
                     " alias " + std::to_string(door.alias) + " line " +
                     std::to_string(door.lineGiven) + " dropfile " + door.dropFile + " home " +
                     door.home + " tool " + std::to_string(static_cast<int>(options.tool.kind)) +
                     " import " + options.tool.importFile + " json " +
                     std::to_string(options.json);
  for (const std::string& id : options.tool.ids) text += " id " + id;
  return fuzz::Escaped(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty() && args.size() < 64) {
    const std::size_t end = rest.find('\0');
    args.emplace_back(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  for (const std::string& arg : args) CheckListingId(arg);

  const Options options = Parse(args);
  const bool setup = !args.empty() && (args[0] == "/C" || args[0] == "/c");
  if (options.runDoor) {
    fuzz::Expect(options.door.line.setup == setup, "set-up mode other than argument 1 asks");
  } else {
    fuzz::Expect(options.exitCode == 0 || options.exitCode == kExitUsage,
                 [&] { return "a command line ended with " + std::to_string(options.exitCode); });
    if (options.exitCode == kExitUsage) {
      fuzz::Expect(
          !options.message.empty() && options.message.back() == '\n' &&
              options.message.find('\n') + 1 == options.message.size(),
          [&] { return "a usage error not in one line: " + fuzz::Escaped(options.message); });
    }
  }

  // A plain word at the end is ignored, unless it is an option's value
  // (--remove and --edit take every word after them, --remove=ID too).
  if (!args.empty() && !args.back().empty() && args.back()[0] == '-') return 0;
  for (const std::string& arg : args) {
    for (const std::string_view words : {"--remove", "--edit"}) {
      if (arg == words || (arg.rfind(words, 0) == 0 && arg.size() > words.size() &&
                           arg[words.size()] == '=')) {
        return 0;
      }
    }
  }
  if (options.tool.kind == SysopTool::Kind::kRemove) return 0;
  std::vector<std::string> more = args;
  more.push_back("word");
  const Options after = Parse(more);
  const bool valueTaken = after.runDoor != options.runDoor || Describe(after) != Describe(options);
  if (valueTaken && options.runDoor) {
    // Only an option that takes a value may have taken it.
    fuzz::Expect(!args.empty() && args.back().rfind("--", 0) == 0, [&] {
      return "a plain word at the end changed the command line: " + Describe(options) + " then " +
             Describe(after);
    });
  }
  return 0;
}
