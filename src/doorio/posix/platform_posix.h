// The real Linux layer behind the platform seam: the caller's line on the
// standard streams, a device or an inherited descriptor (raw mode on a tty,
// telnet on a socket), and the sysop's console, screen and keyboard on the
// standard streams, shown on a UTF-8 terminal as the PC showed them.
#pragma once

#include <memory>
#include <string>

#include "doorio/line_options.h"
#include "doorio/platform.h"

namespace dialbook {

class RealPlatform : public Platform {
 public:
  // `environment` outlives the platform.
  RealPlatform(LineOptions options, Environment& environment);
  ~RealPlatform() override;  // everything buffered goes out
  RealPlatform(const RealPlatform&) = delete;
  RealPlatform& operator=(const RealPlatform&) = delete;

  uint16_t FossilInit(uint16_t port) override;
  void FossilSetLine(uint16_t port, uint8_t lineByte) override;
  void FossilSend(uint16_t port, uint8_t ch) override;
  uint8_t FossilReceive(uint16_t port, KeyRead read) override;
  LineHandle TakeLineHandle(int handle, std::string& what) override;
  void StartVisit(bool localMode, int minutesLeft) override;
  void ConsoleChar(uint8_t ch) override;
  void ScreenWrite(std::string_view text) override;
  uint8_t TextAttribute() const override;
  void SetTextAttribute(uint8_t attribute) override;
  uint8_t KeyboardReadKey(KeyRead read) override;
  std::string KeyboardReadLine() override;
  void ErrorReport(std::string_view line) override;
  void FlushOutput() override;
  Environment& Env() override { return environment_; }
  bool CallerGone() override;

  struct State;

 private:
  std::unique_ptr<State> state_;
  Environment& environment_;
};

}  // namespace dialbook
