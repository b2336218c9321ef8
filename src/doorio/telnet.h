// Telnet on a caller's socket (some boards hand the door the caller's raw
// telnet connection): commands and option talk are taken out of the bytes
// the caller types, IAC IAC is one FFh, and FFh going out is doubled.
// Push-fed, one byte at a time.
#pragma once

#include <cstdint>
#include <string>

namespace dialbook {

inline constexpr uint8_t kTelnetIac = 0xFF;

// One byte of the door's output; FFh goes out doubled, so the caller's
// terminal shows it instead of reading a command.
void AppendTelnetByte(std::string& out, uint8_t byte);

class TelnetFilter {
 public:
  // Appends the caller's data bytes to `data` and any answer the door owes
  // the far end to `replies`.
  void Push(uint8_t byte, std::string& data, std::string& replies);
  // Nothing arrived for a while: a subnegotiation that never ended is given
  // up, so it cannot eat the keys typed after it.
  void Silence();
  // In the middle of a command; more bytes belong to it.
  bool waiting() const { return state_ != State::kData; }
  // Waiting inside a subnegotiation, the one state that Silence() ends.
  bool inSubnegotiation() const {
    return state_ == State::kSubnegotiation || state_ == State::kSubnegotiationIac;
  }

 private:
  enum class State { kData, kIac, kOption, kSubnegotiation, kSubnegotiationIac };

  void Answer(uint8_t verb, uint8_t option, std::string& replies);

  State state_ = State::kData;
  uint8_t verb_ = 0;
  std::size_t subnegotiationLength_ = 0;
};

}  // namespace dialbook
