// Display files as any art program (or a broken download) leaves them: the
// input is the whole file. Shown locally it reaches the console line by
// line with CR LF and nothing goes on the line; shown to a remote caller the
// console and the line both get exactly those bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "doorio/display_file.h"
#include "doorio/program_end.h"
#include "doorio/testing/fake_platform.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dialbook;
  fuzz::EnterWorkDirectory();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  fuzz::WriteWholeFile("Menu.ans", bytes);

  std::string expected;
  for (const std::string& line : fuzz::ReferenceLines(bytes, false)) expected += line + "\r\n";

  for (const bool local : {true, false}) {
    FakePlatform platform;
    DoorContext context;
    context.localMode = local;
    context.commPort = local ? 0 : 1;
    try {
      // The menu's own spelling differs in case from the file's.
      ShowDisplayFile(platform, context, "MENU.ANS");
    } catch (const ProgramEnded& end) {
      fuzz::Fail("an existing display file ended the program with " +
                 std::to_string(end.exitCode));
    }
    const std::string mode = local ? "local" : "remote";
    fuzz::ExpectEqual(platform.console, expected, mode + " console");
    fuzz::ExpectEqual(platform.serial, local ? "" : expected, mode + " line");
    fuzz::ExpectEqual(platform.screen, "", mode + " screen");
  }

  FakePlatform platform;
  DoorContext context;
  ShowDisplayFileUnchecked(platform, context, "Menu.ans");
  fuzz::ExpectEqual(platform.serial, expected, "unchecked, remote line");
  return 0;
}
