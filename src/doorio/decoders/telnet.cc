#include "doorio/decoders/telnet.h"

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

// The door echoes what the caller types (its echo is part of the screens it
// draws), sends no go-ahead and passes 8-bit bytes.
bool DoorDoes(uint8_t option) {
  return option == kBinary || option == kEcho || option == kSuppressGoAhead;
}

// The caller may send 8-bit bytes and leave out go-aheads; the door has no
// use for the rest (window size, terminal type, a local echo of its own).
bool DoorAccepts(uint8_t option) { return option == kBinary || option == kSuppressGoAhead; }

void Put(std::string& out, uint8_t verb, uint8_t option) {
  out.push_back(static_cast<char>(kTelnetIac));
  out.push_back(static_cast<char>(verb));
  out.push_back(static_cast<char>(option));
}

}  // namespace

void AppendTelnetByte(std::string& out, uint8_t byte) {
  out.push_back(static_cast<char>(byte));
  if (byte == kTelnetIac) out.push_back(static_cast<char>(byte));
}

std::array<TelnetFilter::Option, 256> TelnetFilter::Initial() {
  std::array<Option, 256> options{};
  for (int option = 0; option < 256; ++option) {
    if (DoorDoes(static_cast<uint8_t>(option))) options[option] = Option::kUnknown;
  }
  return options;
}

std::string TelnetFilter::OfferCharacterMode() {
  std::string offer;
  for (uint8_t option : {kEcho, kSuppressGoAhead}) {
    door_[option] = Option::kWantYes;
    Put(offer, kWill, option);
  }
  return offer;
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
      // The door uses no subnegotiation: its bytes are read to the end,
      // however many, and none is kept or taken as typed.
      if (byte == kTelnetIac) state_ = State::kSubnegotiationIac;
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

void TelnetFilter::Answer(uint8_t verb, uint8_t option, std::string& replies) {
  // Each request that would change an option gets one answer; one that
  // confirms the option's state, or answers the door's own offer, gets none.
  Option& door = door_[option];
  Option& caller = caller_[option];
  switch (verb) {
    case kDo:
      if (door == Option::kYes) return;
      if (door == Option::kWantYes) {
        door = Option::kYes;
      } else if (DoorDoes(option)) {
        door = Option::kYes;
        Put(replies, kWill, option);
      } else {
        Put(replies, kWont, option);
      }
      return;
    case kDont:
      if (door == Option::kNo) return;
      if (door != Option::kWantYes) Put(replies, kWont, option);
      door = Option::kNo;
      return;
    case kWill:
      if (caller == Option::kYes) return;
      if (DoorAccepts(option)) {
        caller = Option::kYes;
        Put(replies, kDo, option);
      } else {
        Put(replies, kDont, option);
      }
      return;
    case kWont:
      if (caller != Option::kYes) return;
      caller = Option::kNo;
      Put(replies, kDont, option);
      return;
  }
}

}  // namespace dialbook
