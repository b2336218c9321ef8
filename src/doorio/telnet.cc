#include "doorio/telnet.h"

namespace dialbook {
namespace {

constexpr uint8_t kSe = 240;
constexpr uint8_t kSb = 250;
constexpr uint8_t kWill = 251;
constexpr uint8_t kWont = 252;
constexpr uint8_t kDo = 253;
constexpr uint8_t kDont = 254;

constexpr uint8_t kBinary = 0;
constexpr uint8_t kEcho = 1;
constexpr uint8_t kSuppressGoAhead = 3;

// Far longer than any subnegotiation a terminal sends (window size, terminal
// type); past it the rest is taken as typed.
constexpr std::size_t kLongestSubnegotiation = 512;

// The door echoes, sends no go-ahead and passes 8-bit bytes whether asked or
// not: a DO for these, or the terminal's WILL for binary and go-ahead, is the
// answer to what the board negotiated before handing over the line, and needs
// no reply. Anything else is refused once, and a refusal is never answered,
// so no exchange can loop.
bool DoorDoes(uint8_t option) {
  return option == kBinary || option == kEcho || option == kSuppressGoAhead;
}

bool DoorAccepts(uint8_t option) { return option == kBinary || option == kSuppressGoAhead; }

void Put(std::string& out, uint8_t a, uint8_t b, uint8_t c) {
  out.push_back(static_cast<char>(a));
  out.push_back(static_cast<char>(b));
  out.push_back(static_cast<char>(c));
}

}  // namespace

void AppendTelnetByte(std::string& out, uint8_t byte) {
  out.push_back(static_cast<char>(byte));
  if (byte == kTelnetIac) out.push_back(static_cast<char>(byte));
}

void TelnetFilter::Push(uint8_t byte, std::string& data, std::string& replies) {
  switch (state_) {
    case State::kData:
      if (byte == kTelnetIac) {
        state_ = State::kIac;
      } else {
        data.push_back(static_cast<char>(byte));
      }
      return;
    case State::kIac:
      if (byte == kTelnetIac) {
        data.push_back(static_cast<char>(byte));
        state_ = State::kData;
      } else if (byte >= kWill) {
        verb_ = byte;
        state_ = State::kOption;
      } else if (byte == kSb) {
        subnegotiationLength_ = 0;
        state_ = State::kSubnegotiation;
      } else {
        state_ = State::kData;  // NOP, GA, AYT, a stray SE and the like
      }
      return;
    case State::kOption:
      Answer(verb_, byte, replies);
      state_ = State::kData;
      return;
    case State::kSubnegotiation:
      if (byte == kTelnetIac) {
        state_ = State::kSubnegotiationIac;
      } else if (++subnegotiationLength_ > kLongestSubnegotiation) {
        state_ = State::kData;
      }
      return;
    case State::kSubnegotiationIac:
      if (byte == kTelnetIac) {
        state_ = State::kSubnegotiation;  // a doubled FFh inside the data
        return;
      }
      state_ = State::kData;
      // IAC SE ends it; any other command ends a broken one and counts.
      if (byte != kSe) {
        state_ = State::kIac;
        Push(byte, data, replies);
      }
      return;
  }
}

void TelnetFilter::Silence() {
  if (inSubnegotiation()) state_ = State::kData;
}

void TelnetFilter::Answer(uint8_t verb, uint8_t option, std::string& replies) {
  if (verb == kDo && !DoorDoes(option)) Put(replies, kTelnetIac, kWont, option);
  if (verb == kWill && !DoorAccepts(option)) Put(replies, kTelnetIac, kDont, option);
  // WONT and DONT confirm a state the door does not rely on: no answer.
}

}  // namespace dialbook
