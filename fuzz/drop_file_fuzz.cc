// DOOR.SYS as any board (or anyone) may leave it: the input is the whole
// file. Lines 1, 10, 19, 20 and 26 must come out exactly as an independent
// split of the bytes gives them, and reading it never ends the program.
#include <cstddef>
#include <cstdint>
#include <string>

#include "doorio/drop_file.h"
#include "doorio/program_end.h"
#include "doorio/testing/fake_platform.h"
#include "fuzz_support.h"

namespace {

using namespace dialbook;

// Line 19: the number of minutes when it is a plain number (spaces around
// it allowed) from 1 to a day, -1 otherwise.
int ExpectedMinutes(const std::string& line) {
  const std::size_t first = line.find_first_not_of(' ');
  if (first == std::string::npos) return -1;
  const std::string digits = line.substr(first, line.find_last_not_of(' ') - first + 1);
  if (digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  const std::size_t nonZero = digits.find_first_not_of('0');
  if (nonZero == std::string::npos) return -1;
  const std::string value = digits.substr(nonZero);
  if (value.size() > 4) return -1;
  const int minutes = std::stoi(value);
  return minutes <= kMostMinutesLeft ? minutes : -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::EnterWorkDirectory();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  fuzz::WriteWholeFile("DOOR.SYS", bytes);

  FakePlatform platform;
  DoorContext context;
  try {
    ReadDropFile(platform, "DOOR.SYS", context);
  } catch (const ProgramEnded& end) {
    fuzz::Fail("reading an existing drop file ended the program with " +
               std::to_string(end.exitCode));
  }

  const std::vector<std::string> lines = fuzz::ReferenceLines(bytes, true);
  const std::string port = fuzz::LineAt(lines, 0);
  int16_t expectedPort = 2;
  for (int n = 0; n <= 4; ++n) {
    if (port == "COM" + std::to_string(n) + ":") expectedPort = static_cast<int16_t>(n);
  }
  fuzz::Expect(context.localMode == (port == "COM0:"),
               [&] { return "localMode for line 1 " + fuzz::Escaped(port); });
  fuzz::Expect(context.commPort == expectedPort,
               [&] { return "commPort for line 1 " + fuzz::Escaped(port); });
  fuzz::ExpectEqual(context.callerName, fuzz::LineAt(lines, 9), "callerName (line 10)");
  fuzz::Expect(context.minutesLeft == ExpectedMinutes(fuzz::LineAt(lines, 18)), [&] {
    return "minutesLeft " + std::to_string(context.minutesLeft) + " for line 19 " +
           fuzz::Escaped(fuzz::LineAt(lines, 18));
  });
  fuzz::Expect(context.ansiGraphics == (fuzz::LineAt(lines, 19) == "GR"), "ansiGraphics (line 20)");
  fuzz::ExpectEqual(context.callerRecord.text(), fuzz::LineAt(lines, 25), "callerRecord (line 26)");
  fuzz::Expect(platform.console.empty() && platform.screen.empty() && platform.serial.empty() &&
                   platform.errorReports.empty(),
               "reading the drop file wrote something");
  return 0;
}
