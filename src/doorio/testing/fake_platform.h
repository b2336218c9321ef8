// A scriptable platform for tests: keys, keyboard lines and serial bytes come
// from scripts; console, screen and serial output are captured as separate
// byte strings, the screen with the attribute in force for every byte.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "doorio/platform.h"

namespace dialbook {

// Thrown when a read finds its script empty: the door would wait for ever.
struct FakeInputExhausted : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The file calls every FakeEnvironment made while this is in scope starts
// with: a test's layer for all the platforms of a test (the innermost one
// counts). Without one, a fake environment has the real calls.
class ScopedFakeFiles {
 public:
  explicit ScopedFakeFiles(FileSystem& files);
  ~ScopedFakeFiles();
  ScopedFakeFiles(const ScopedFakeFiles&) = delete;
  ScopedFakeFiles& operator=(const ScopedFakeFiles&) = delete;
  // What a fake environment made now starts with.
  static FileSystem& Current();

 private:
  FileSystem* previous_;
};

// A test's environment: the real clock, and a request to end that the test
// makes by setting `endRequested`; its file calls are those of the innermost
// ScopedFakeFiles when it is made.
class FakeEnvironment : public Environment {
 public:
  FakeEnvironment() { StartWith(&ScopedFakeFiles::Current()); }
  bool endRequested = false;
  std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::now(); }
  bool EndRequested() override { return endRequested; }
};

class FakePlatform : public Platform {
 public:
  // Its own environment, unless a test gives it another (the real one, to
  // see a real signal end a wait).
  FakeEnvironment environment;
  Environment* environmentInUse = &environment;

  // Scripts.
  bool driverLoaded = true;
  std::string serialInput;               // keys the caller sends; a 0 is a raw 0 byte
  std::string keyboardKeys;              // single keys, 0 before a scan code
  std::deque<std::string> keyboardLines;  // lines typed at the keyboard
  LineHandle lineHandleAnswer = LineHandle::kTaken;  // for every handle offered
  std::string lineHandleWhat = "a regular file";     // with kNotALine or kNotACaller

  // Captured output.
  std::string console;
  std::string screen;
  std::string screenAttributes;  // one attribute byte per screen byte
  std::string serial;
  std::string errorReports;      // lines sent to the sysop's standard error

  // Calls seen.
  std::vector<uint16_t> initPorts;
  std::vector<std::pair<uint16_t, uint8_t>> setLineCalls;
  std::vector<uint16_t> sendPorts;  // distinct ports used for sending
  std::vector<bool> visitModes;
  std::vector<int> visitMinutesLeft;
  std::vector<int> lineHandles;  // handles offered by the drop file

  uint8_t attribute = 0x07;

  uint16_t FossilInit(uint16_t port) override;
  void FossilSetLine(uint16_t port, uint8_t lineByte) override;
  void FossilSend(uint16_t port, uint8_t ch) override;
  uint8_t FossilReceive(uint16_t port, KeyRead read) override;
  LineHandle TakeLineHandle(int handle, std::string& what) override;
  void StartVisit(bool localMode, int minutesLeft) override;
  void ConsoleChar(uint8_t ch) override;
  void ScreenWrite(std::string_view text) override;
  uint8_t TextAttribute() const override { return attribute; }
  void SetTextAttribute(uint8_t value) override { attribute = value; }
  uint8_t KeyboardReadKey(KeyRead read) override;
  std::string KeyboardReadLine() override;
  void ErrorReport(std::string_view line) override;
  Environment& Env() override { return *environmentInUse; }
};

}  // namespace dialbook
