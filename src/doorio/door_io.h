// The door's I/O channel: the FOSSIL services with their port and line-byte
// rules, the local console and screen, and the composite operations through
// which every other part of the door writes to and reads from the caller.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "doorio/door_context.h"
#include "doorio/platform.h"

namespace dialbook {

// The FOSSIL line byte for baud, data bits, parity and stop bits.
uint8_t FossilLineByte(long baud, int dataBits, char parity, int stopBits);

// Port arguments are COM numbers (1 is COM1); the driver gets port - 1.
bool FossilInit(Platform& platform, int16_t port);
// Baud 0 leaves the port untouched.
void FossilSetLine(Platform& platform, int16_t port, long baud, int dataBits, char parity,
                   int stopBits);
void FossilSend(Platform& platform, int16_t port, uint8_t ch);
uint8_t FossilReceive(Platform& platform, int16_t port, KeyRead read = KeyRead::kWhole);

// Ends the program with exit code 1 and the not-loaded message when no driver
// answers on `port`.
void RequireFossil(Platform& platform, int16_t port);

void ConsoleWrite(Platform& platform, std::string_view text);
void ConsoleWriteLn(Platform& platform, std::string_view text);
void ScreenWrite(Platform& platform, std::string_view text);
void ScreenWriteLn(Platform& platform, std::string_view text);
// Colours of the screen channel (0 to 15 foreground, 0 to 7 background).
void ScreenTextColour(Platform& platform, int foreground);
void ScreenTextBackground(Platform& platform, int background);
// At most 126 characters can be typed; the first `maxLen` are returned.
std::string KeyboardReadLine(Platform& platform, int maxLen);

void DoorWrite(Platform& platform, const DoorContext& context, std::string_view text);
void DoorWriteLn(Platform& platform, const DoorContext& context, std::string_view text);
void DoorStatusLine(Platform& platform, const DoorContext& context, std::string_view first,
                    std::string_view second, std::string_view third);
// In remote mode a "#" from the caller is never returned. An extended key is
// one key (its 0) unless the reader takes its halves.
uint8_t DoorReadKey(Platform& platform, const DoorContext& context,
                    KeyRead read = KeyRead::kWhole);

}  // namespace dialbook
