/*
 * Plays the platform from scripts: a read takes from the front of what the test filled in and
 * throws FakeInputExhausted once that is empty, while output and calls are appended to members the
 * test inspects. The file calls in force sit behind one static pointer; ScopedFakeFiles replaces
 * it and puts the earlier one back, so scopes must end in the reverse order of their making.
 */
#include "doorio/testing/fake_platform.h"

#include <algorithm>

namespace dialbook {
namespace {

FileSystem*& FakeFiles() {
  static FileSystem* files = nullptr;
  return files;
}

}  // namespace

// The initializer reads the pointer before the body replaces it. The layer is not owned and must
// outlive this scope.
ScopedFakeFiles::ScopedFakeFiles(FileSystem& files) : previous_(FakeFiles()) {
  FakeFiles() = &files;
}

ScopedFakeFiles::~ScopedFakeFiles() { FakeFiles() = previous_; }

FileSystem& ScopedFakeFiles::Current() {
  return FakeFiles() != nullptr ? *FakeFiles() : PosixFiles();
}

uint16_t FakePlatform::FossilInit(uint16_t port) {
  initPorts.push_back(port);
  return driverLoaded ? kFossilAnswer : 0;
}

void FakePlatform::FossilSetLine(uint16_t port, uint8_t lineByte) {
  setLineCalls.emplace_back(port, lineByte);
}

// Sends to ports 0, 1, 0 leave sendPorts as 0, 1 and all three bytes in serial.
void FakePlatform::FossilSend(uint16_t port, uint8_t ch) {
  if (std::find(sendPorts.begin(), sendPorts.end(), port) == sendPorts.end()) {
    sendPorts.push_back(port);
  }
  serial.push_back(static_cast<char>(ch));
}

uint8_t FakePlatform::FossilReceive(uint16_t, KeyRead) {
  if (serialInput.empty()) throw FakeInputExhausted("serial input ran out");
  const auto ch = static_cast<uint8_t>(serialInput.front());
  serialInput.erase(0, 1);
  return ch;
}

// `what` is written for the two refusals alone; otherwise it keeps the caller's text.
LineHandle FakePlatform::TakeLineHandle(int handle, std::string& what) {
  lineHandles.push_back(handle);
  if (lineHandleAnswer == LineHandle::kNotALine || lineHandleAnswer == LineHandle::kNotACaller) {
    what = lineHandleWhat;
  }
  return lineHandleAnswer;
}

void FakePlatform::StartVisit(bool localMode, int minutesLeft) {
  visitModes.push_back(localMode);
  visitMinutesLeft.push_back(minutesLeft);
}

void FakePlatform::ConsoleChar(uint8_t ch) { console.push_back(static_cast<char>(ch)); }

void FakePlatform::ScreenWrite(std::string_view text) {
  screen.append(text);
  screenAttributes.append(text.size(), static_cast<char>(attribute));
}

// With 00h 3Bh scripted, a kWhole read returns 0 and drops both bytes; any other read leaves 3Bh
// for the next call.
uint8_t FakePlatform::KeyboardReadKey(KeyRead read) {
  if (keyboardKeys.empty()) throw FakeInputExhausted("keyboard keys ran out");
  const auto ch = static_cast<uint8_t>(keyboardKeys.front());
  // A whole extended key takes its scan code with it.
  keyboardKeys.erase(0, ch == 0 && read == KeyRead::kWhole ? 2 : 1);
  return ch;
}

std::string FakePlatform::KeyboardReadLine() {
  if (keyboardLines.empty()) throw FakeInputExhausted("keyboard lines ran out");
  std::string line = keyboardLines.front();
  keyboardLines.pop_front();
  return line;
}

void FakePlatform::ErrorReport(std::string_view line) {
  errorReports.append(line);
  errorReports.push_back('\n');
}

}  // namespace dialbook
