// The platform under a command run from the shell (--list, --export,
// --remove, --import): no caller, no line and no keyboard. The sysop's
// screen, and the console that a change's wait message goes to, are
// standard error, so standard output carries only what the command prints.
#pragma once

#include <unistd.h>

#include <string>
#include <string_view>

#include "doorio/platform.h"
#include "doorio/posix/environment_posix.h"
#include "doorio/program_end.h"

namespace dialbook {

class CommandPlatform : public Platform {
 public:
  // Without the console, a wait message is not shown at all.
  explicit CommandPlatform(bool console = true) : console_(console) {}
  // The same on the environment given (a test's clock).
  CommandPlatform(bool console, Environment& environment)
      : console_(console), inUse_(&environment) {}

  uint16_t FossilInit(uint16_t) override { return 0; }
  void FossilSetLine(uint16_t, uint8_t) override {}
  void FossilSend(uint16_t, uint8_t) override {}
  uint8_t FossilReceive(uint16_t, KeyRead) override { EndProgram(kExitCallerGone); }
  LineHandle TakeLineHandle(int, std::string&) override { return LineHandle::kNotOpen; }
  void StartVisit(bool, int) override {}
  void ConsoleChar(uint8_t ch) override {
    if (console_) Put(std::string_view(reinterpret_cast<char*>(&ch), 1));
  }
  void ScreenWrite(std::string_view text) override { Put(text); }
  uint8_t TextAttribute() const override { return 0x07; }
  void SetTextAttribute(uint8_t) override {}
  uint8_t KeyboardReadKey(KeyRead) override { EndProgram(kExitCallerGone); }
  std::string KeyboardReadLine() override { EndProgram(kExitCallerGone); }
  void ErrorReport(std::string_view) override {}  // the screen is standard error already
  Environment& Env() override { return *inUse_; }

 private:
  // The door's CR LF line ends as a shell's LF.
  static void Put(std::string_view text) {
    std::string line;
    for (char ch : text) {
      if (ch != '\r') line += ch;
    }
    (void)!write(2, line.data(), line.size());
  }

  bool console_;
  PosixEnvironment environment_;  // the command's own, as main()'s is the visit's
  Environment* inUse_ = &environment_;
};

}  // namespace dialbook
