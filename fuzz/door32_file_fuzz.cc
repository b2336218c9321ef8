// DOOR32.SYS as any board (or anyone) may leave it: the input is the whole
// file. It is either refused with exit code 65 and the one line that names
// its first fault, or read to exactly the fields an independent split of the
// bytes gives, and nothing else ends the program.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "doorio/door32_file.h"
#include "doorio/drop_file.h"
#include "doorio/program_end.h"
#include "doorio/testing/fake_platform.h"
#include "fuzz_support.h"

namespace {

using namespace dialbook;

// A whole number: blanks around it, an optional minus, at least one digit.
// Its value saturates at INT_MAX either way, as no descriptor is that high.
std::optional<long long> Number(const std::string& line) {
  // Only spaces are trimmed, so a tab at either end stays in and the digit test below refuses the
  // line.
  const std::size_t first = line.find_first_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  std::string digits = line.substr(first, line.find_last_not_of(' ') - first + 1);
  const bool negative = digits[0] == '-';
  if (negative) digits.erase(0, 1);
  // A lone "-" is empty by now, and "- 5" still holds its inner space; neither is a number.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  // Leading zeros go first so that the length says something about the size: "0007" becomes "7",
  // and a line of zeros becomes "0".
  const std::size_t nonZero = digits.find_first_not_of('0');
  const std::string value = nonZero == std::string::npos ? "0" : digits.substr(nonZero);
  // More than 10 digits skips std::stoll, which would throw on a number too long for it. Ten
  // digits always fit, and the minimum caps them: "2147483648" gives 2147483647.
  const long long magnitude = value.size() > 10 ? INT_MAX : std::min<long long>(std::stoll(value), INT_MAX);
  return negative ? -magnitude : magnitude;
}

// Gives the minutes from 1 to kMostMinutesLeft, or -1 for anything else. Unlike Number it takes no
// minus sign, and zero counts as no answer: "00" gives -1, " 060 " gives 60.
int ExpectedMinutes(const std::string& line) {
  const std::size_t first = line.find_first_not_of(' ');
  if (first == std::string::npos) return -1;
  const std::string digits = line.substr(first, line.find_last_not_of(' ') - first + 1);
  if (digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  const std::size_t nonZero = digits.find_first_not_of('0');
  if (nonZero == std::string::npos) return -1;
  const std::string value = digits.substr(nonZero);
  // Checked before std::stoi, which throws on a value too large for an int.
  if (value.size() > 4) return -1;
  const int minutes = std::stoi(value);
  return minutes <= kMostMinutesLeft ? minutes : -1;
}

// The report the door must give, or "" when the file is good.
std::string ExpectedFault(const std::vector<std::string>& lines) {
  if (lines.size() < 11) {
    return "door32.sys line " + std::to_string(lines.size() + 1) + ": missing; DOOR32.SYS has 11 lines";
  }
  // Any whole number passes, not just 0 to 2: "7" is accepted and later expected to be a remote
  // call.
  if (!Number(lines[0])) {
    return "door32.sys line 1: \"" + lines[0] + "\" is not a comm type (0 local, 1 serial, 2 telnet)";
  }
  // This is the last possible fault. Unreadable minutes or emulation have fallback values instead
  // of refusing the file.
  if (!Number(lines[1])) return "door32.sys line 2: \"" + lines[1] + "\" is not a handle number";
  return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::EnterWorkDirectory();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  fuzz::WriteWholeFile("door32.sys", bytes);
  const std::vector<std::string> lines = fuzz::ReferenceLines(bytes, true);
  const std::string fault = ExpectedFault(lines);

  // Each pass starts with a fresh platform and context, so nothing read for one name choice can
  // hide a mistake in the other.
  for (bool alias : {false, true}) {
    FakePlatform platform;
    DoorContext context;
    // A known starting port shows whether the reader touched it: a refused file and a remote call
    // must leave 2, a local one must set 0.
    context.commPort = 2;
    // Stays -1 when ReadDoor32File returns normally.
    int exitCode = -1;
    try {
      ReadDoor32File(platform, "door32.sys", alias, context);
    } catch (const ProgramEnded& end) {
      exitCode = end.exitCode;
    }
    if (!fault.empty()) {
      fuzz::Expect(exitCode == kExitBadDropFile, [&] {
        return "a bad door32.sys ended with " + std::to_string(exitCode) + ", not 65";
      });
      fuzz::ExpectEqual(platform.screen, fault + "\r\n", "the report of a bad door32.sys");
      fuzz::Expect(context.callerName.empty() && context.commPort == 2 && context.callerHandle == -1,
                   "a bad door32.sys changed the context");
      continue;
    }
    fuzz::Expect(exitCode == -1, [&] {
      return "a good door32.sys ended the program with " + std::to_string(exitCode);
    });
    // Zero in any spelling is local, "000" and "-0" included.
    const bool local = *Number(lines[0]) == 0;
    const long long handle = *Number(lines[1]);
    const std::optional<long long> emulation = Number(lines[9]);
    fuzz::Expect(context.localMode == local,
                 [&] { return "localMode for line 1 " + fuzz::Escaped(lines[0]); });
    fuzz::Expect(context.commPort == (local ? 0 : 2),
                 [&] { return "commPort for line 1 " + fuzz::Escaped(lines[0]); });
    // Zero and negative handles both mean none, -1. A huge one is expected capped: "99999999999"
    // gives 2147483647.
    fuzz::Expect(context.callerHandle == (handle > 0 ? handle : -1), [&] {
      return "callerHandle " + std::to_string(context.callerHandle) + " for line 2 " +
             fuzz::Escaped(lines[1]);
    });
    fuzz::ExpectEqual(context.callerRecord.text(), lines[4], "callerRecord (line 5)");
    fuzz::ExpectEqual(context.callerName, lines[alias ? 6 : 5], "callerName (line 6, or 7)");
    fuzz::Expect(context.minutesLeft == ExpectedMinutes(lines[8]), "minutesLeft (line 9)");
    fuzz::Expect(context.ansiGraphics == (emulation && *emulation >= 1), "ansiGraphics (line 10)");
    fuzz::Expect(platform.console.empty() && platform.screen.empty() && platform.serial.empty() &&
                     platform.errorReports.empty(),
                 "reading a good door32.sys wrote something");
  }
  return 0;
}
