/*
 * Passes the door's text and keys to a Platform, one byte at a time on the console and the serial
 * line. In local mode the Door functions use the local side alone; in remote mode output goes to
 * both sides and keys come from the line. No state is kept here: mode and port are taken from the
 * DoorContext on every call, so it has to be filled before the first write.
 */
#include "doorio/door_io.h"

#include <algorithm>

#include "doorio/program_end.h"

namespace dialbook {
namespace {

constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;

// Port 0, which a local visit has, would wrap to 65535 here, so the Door functions test localMode
// before they use the line.
uint16_t DriverPort(int16_t port) { return static_cast<uint16_t>(port - 1); }

void SendText(Platform& platform, const DoorContext& context, std::string_view text) {
  for (char ch : text) FossilSend(platform, context.commPort, static_cast<uint8_t>(ch));
}

void SendLineEnd(Platform& platform, const DoorContext& context) {
  FossilSend(platform, context.commPort, kCr);
  FossilSend(platform, context.commPort, kLf);
}

}  // namespace

// Each setting fills its own bits, and a value out of range adds none. For example 300 baud, 7
// data bits, 'o' and 2 stop bits give 0x40 | 0x02 | 0x08 | 0x04 = 0x4E.
uint8_t FossilLineByte(long baud, int dataBits, char parity, int stopBits) {
  uint8_t code = 0;
  switch (baud) {
    case 150: code = 0x20; break;
    case 300: code = 0x40; break;
    case 600: code = 0x60; break;
    case 1200: code = 0x80; break;
    case 2400: code = 0xA0; break;
    case 4800: code = 0xC0; break;
    case 9600: code = 0xE0; break;
    default: code = 0x00; break;  // 100, 14400 and anything unlisted
  }
  if (dataBits >= 5 && dataBits <= 8) code |= static_cast<uint8_t>(dataBits - 5);
  if (parity == 'O' || parity == 'o') code |= 0x08;
  if (parity == 'E' || parity == 'e') code |= 0x18;
  if (stopBits == 2) code |= 0x04;
  return code;
}

bool FossilInit(Platform& platform, int16_t port) {
  return platform.FossilInit(DriverPort(port)) == kFossilAnswer;
}

void FossilSetLine(Platform& platform, int16_t port, long baud, int dataBits, char parity,
                   int stopBits) {
  if (baud == 0) return;
  platform.FossilSetLine(DriverPort(port), FossilLineByte(baud, dataBits, parity, stopBits));
}

void FossilSend(Platform& platform, int16_t port, uint8_t ch) {
  platform.FossilSend(DriverPort(port), ch);
}

uint8_t FossilReceive(Platform& platform, int16_t port, KeyRead read) {
  return platform.FossilReceive(DriverPort(port), read);
}

// With no driver nothing can be sent to the caller, so the message goes to the local screen and
// the error report.
void RequireFossil(Platform& platform, int16_t port) {
  if (FossilInit(platform, port)) return;
  const std::string message = "\x04 Fossil driver is not loaded.";
  ScreenWriteLn(platform, "");
  ScreenWriteLn(platform, message);
  platform.ErrorReport(message);
  EndProgram(kExitNoDriver);
}

void ConsoleWrite(Platform& platform, std::string_view text) {
  for (char ch : text) platform.ConsoleChar(static_cast<uint8_t>(ch));
}

void ConsoleWriteLn(Platform& platform, std::string_view text) {
  ConsoleWrite(platform, text);
  platform.ConsoleChar(kCr);
  platform.ConsoleChar(kLf);
}

void ScreenWrite(Platform& platform, std::string_view text) { platform.ScreenWrite(text); }

void ScreenWriteLn(Platform& platform, std::string_view text) {
  platform.ScreenWrite(text);
  platform.ScreenWrite("\r\n");
}

void ScreenTextColour(Platform& platform, int foreground) {
  const uint8_t attribute = platform.TextAttribute();
  // The upper four bits stay as found: 0x47 with colour 14 becomes 0x4E.
  platform.SetTextAttribute(static_cast<uint8_t>((attribute & 0xF0) | (foreground & 0x0F)));
}

void ScreenTextBackground(Platform& platform, int background) {
  const uint8_t attribute = platform.TextAttribute();
  // The mask 0x8F keeps the foreground and the top bit: 0x4F with background 1 becomes 0x1F.
  platform.SetTextAttribute(static_cast<uint8_t>((attribute & 0x8F) | ((background & 0x07) << 4)));
}

std::string KeyboardReadLine(Platform& platform, int maxLen) {
  std::string line = platform.KeyboardReadLine();
  // A negative maxLen is raised to 0 before it becomes unsigned; otherwise it would turn into a
  // huge number and keep up to the full limit.
  const std::size_t keep = std::min<std::size_t>(kKeyboardLineLimit, std::max(maxLen, 0));
  if (line.size() > keep) line.resize(keep);
  return line;
}

void DoorWrite(Platform& platform, const DoorContext& context, std::string_view text) {
  ConsoleWrite(platform, text);
  if (!context.localMode) SendText(platform, context, text);
}

void DoorWriteLn(Platform& platform, const DoorContext& context, std::string_view text) {
  ConsoleWriteLn(platform, text);
  if (context.localMode) return;
  SendText(platform, context, text);
  SendLineEnd(platform, context);
}

// Unlike DoorWriteLn, this shows the line on the screen channel and not on the console, so the
// local text follows the attribute set for the screen.
void DoorStatusLine(Platform& platform, const DoorContext& context, std::string_view first,
                    std::string_view second, std::string_view third) {
  std::string joined;
  joined.append(first).append(second).append(third);
  if (!context.localMode) SendText(platform, context, joined);
  ScreenWriteLn(platform, joined);
  if (!context.localMode) SendLineEnd(platform, context);
}

uint8_t DoorReadKey(Platform& platform, const DoorContext& context, KeyRead read) {
  if (context.localMode) return platform.KeyboardReadKey(read);
  uint8_t key;
  // Each '#' is dropped and the next key read, so "##a" returns 'a'. Local keys have already
  // returned above, unfiltered.
  do {
    key = FossilReceive(platform, context.commPort, read);
  } while (key == '#');
  return key;
}

}  // namespace dialbook
