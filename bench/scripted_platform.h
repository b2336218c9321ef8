// A platform for the benchmark's programs: the caller's keys come from a
// script, and everything the door sends is counted and dropped, so a figure
// measures the door's own work and no terminal's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "doorio/platform.h"
#include "doorio/posix/environment_posix.h"
#include "doorio/program_end.h"

namespace dialbook {

class ScriptedPlatform : public Platform {
 public:
  // The keys the caller types, in order. When they run out the caller has
  // gone, as on the real line.
  void Script(std::string keys) {
    keys_ = std::move(keys);
    next_ = 0;
  }
  // Bytes sent to the caller, the console and the screen since the start.
  std::size_t bytesOut() const { return bytesOut_; }

  uint16_t FossilInit(uint16_t) override { return kFossilAnswer; }
  void FossilSetLine(uint16_t, uint8_t) override {}
  void FossilSend(uint16_t, uint8_t) override { ++bytesOut_; }
  uint8_t FossilReceive(uint16_t, KeyRead) override { return NextKey(); }
  LineHandle TakeLineHandle(int, std::string&) override { return LineHandle::kNotOpen; }
  void StartVisit(bool, int) override {}
  void ConsoleChar(uint8_t) override { ++bytesOut_; }
  void ScreenWrite(std::string_view text) override { bytesOut_ += text.size(); }
  uint8_t TextAttribute() const override { return attribute_; }
  void SetTextAttribute(uint8_t attribute) override { attribute_ = attribute; }
  uint8_t KeyboardReadKey(KeyRead) override { return NextKey(); }
  std::string KeyboardReadLine() override { return ""; }
  void ErrorReport(std::string_view) override {}
  Environment& Env() override { return environment_; }

 private:
  uint8_t NextKey() {
    if (next_ == keys_.size()) EndProgram(kExitCallerGone);
    return static_cast<uint8_t>(keys_[next_++]);
  }

  std::string keys_;
  PosixEnvironment environment_;
  std::size_t next_ = 0;
  std::size_t bytesOut_ = 0;
  uint8_t attribute_ = 0x0E;
};

}  // namespace dialbook
