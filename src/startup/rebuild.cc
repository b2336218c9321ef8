#include "startup/rebuild.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "bulletins/exports_config.h"
#include "bulletins/rewrite_bulletins.h"
#include "doorio/checked.h"
#include "doorio/door_io.h"
#include "doorio/program_end.h"
#include "startup/config_file.h"
#include "store/change_recovery.h"
#include "store/change_lock.h"
#include "store/listing_record.h"

namespace dialbook {
namespace {

// A command from the shell has no caller and no screen of its own: the
// sysop's screen is standard error, and nothing is read.
class CommandPlatform : public Platform {
 public:
  uint16_t FossilInit(uint16_t) override { return 0; }
  void FossilSetLine(uint16_t, uint8_t) override {}
  void FossilSend(uint16_t, uint8_t) override {}
  uint8_t FossilReceive(uint16_t, KeyRead) override { EndProgram(kExitCallerGone); }
  LineHandle TakeLineHandle(int, std::string&) override { return LineHandle::kNotOpen; }
  void StartVisit(bool, int) override {}
  void ConsoleChar(uint8_t) override {}
  void ScreenWrite(std::string_view text) override {
    // The door's CR LF line ends as a shell's.
    std::string line(text);
    if (line == "\r\n") line = "\n";
    (void)!write(2, line.data(), line.size());
  }
  uint8_t TextAttribute() const override { return 0x07; }
  void SetTextAttribute(uint8_t) override {}
  uint8_t KeyboardReadKey(KeyRead) override { EndProgram(kExitCallerGone); }
  std::string KeyboardReadLine() override { EndProgram(kExitCallerGone); }
  void ErrorReport(std::string_view) override {}  // the screen is standard error already
};

}  // namespace

int RebuildOutputs(const DoorOptions& options, std::ostream& out) {
  CommandPlatform platform;
  try {
    if (!options.home.empty() && chdir(options.home.c_str()) != 0) {
      Check(platform, errno, options.home);
    }
    DoorConfig config;
    LoadConfig(platform, config);
    for (const std::string& line : LoadExports(config).problems) {
      ScreenWriteLn(platform, line);
    }
    DoorContext sysop;  // the sysop at the shell: told on standard error
    sysop.localMode = true;
    ChangeLock lock;
    if (const int error = lock.Wait(platform, sysop); error == EWOULDBLOCK) {
      ScreenWriteLn(platform, "Another node kept the list locked; nothing was rewritten.");
      return 1;
    } else if (error != 0) {
      Check(platform, error, kLockFileName);
    }
    // A killed change is finished first (which rewrites everything too).
    if (const Recovery recovery = RecoverChange(platform, config); !recovery.ok) {
      ScreenWriteLn(platform, "The list cannot be rebuilt until this is mended: " + recovery.reason);
      return 1;
    }
    ListingRecord scratch;
    int result = 0;
    for (const OutputWritten& output : RewriteBulletins(platform, config, scratch)) {
      if (!output.failure.empty()) {
        result = 1;
        continue;
      }
      out << "wrote " << output.path << " (" << output.what << ")\n";
    }
    return result;
  } catch (const ProgramEnded& ended) {
    return ended.exitCode;
  }
}

}  // namespace dialbook
