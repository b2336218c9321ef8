// Telnet on a caller's socket (some boards hand the door the caller's raw
// telnet connection, an inetd-style service gives it a bare one): commands
// and option talk are taken out of the bytes the caller types, IAC IAC is one
// FFh, FFh going out is doubled, and option requests are answered in the way
// of RFC 1143, so no exchange loops. Push-fed, one byte at a time; its state
// lasts across reads however long the pause between them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace dialbook {

inline constexpr uint8_t kTelnetIac = 0xFF;

// One byte of the door's output; FFh goes out doubled, so the caller's
// terminal shows it instead of reading a command.
void AppendTelnetByte(std::string& out, uint8_t byte);

class TelnetFilter {
 public:
  // The door speaks first on a connection nobody negotiated: it echoes and
  // works a character at a time (WILL ECHO, WILL SGA), so a plain telnet
  // client leaves its line mode. Returns the bytes to send.
  std::string OfferCharacterMode();

  // Appends the caller's data bytes to `data` and any answer the door owes
  // the far end to `replies`.
  void Push(uint8_t byte, std::string& data, std::string& replies);
  // In the middle of a command or a subnegotiation; more bytes belong to it.
  bool waiting() const { return state_ != State::kData; }

 private:
  enum class State { kData, kIac, kOption, kSubnegotiation, kSubnegotiationIac };
  // An option's state on one side. kUnknown: the board may have agreed it
  // before the door had the line, so a request either way gets its answer.
  enum class Option : uint8_t { kNo, kYes, kWantYes, kUnknown };

  void Answer(uint8_t verb, uint8_t option, std::string& replies);

  State state_ = State::kData;
  uint8_t verb_ = 0;
  std::array<Option, 256> door_ = Initial();    // what the door does (WILL/WONT)
  std::array<Option, 256> caller_{};            // what the caller does (DO/DONT)

  static std::array<Option, 256> Initial();
};

}  // namespace dialbook
