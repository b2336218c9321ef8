#include "doorio/key_decoder.h"

#include <algorithm>

namespace dialbook {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr std::size_t kLongestSequence = 16;  // longer is no key: given as typed

struct LetterKey {
  char final;
  uint8_t scan;
};

// ESC [ ... letter and ESC O letter. Modifier parameters ("1;5" for Ctrl)
// leave the key as it is.
constexpr LetterKey kLetterKeys[] = {
    {'A', kScanUp},   {'B', kScanDown},   {'C', kScanRight},    {'D', kScanLeft},
    {'H', kScanHome}, {'F', kScanEnd},    {'P', kScanF1},       {'Q', kScanF1 + 1},
    {'R', kScanF1 + 2}, {'S', kScanF1 + 3},
};

struct NumberKey {
  int number;
  uint8_t scan;
};

// ESC [ number ~ (VT220 and xterm; 1/4 and 7/8 are Home/End on other
// terminals, 11 to 15 the old xterm's F1 to F5).
constexpr NumberKey kTildeKeys[] = {
    {1, kScanHome},       {2, kScanInsert},     {3, kScanDelete},     {4, kScanEnd},
    {5, kScanPageUp},     {6, kScanPageDown},   {7, kScanHome},       {8, kScanEnd},
    {11, kScanF1},        {12, kScanF1 + 1},    {13, kScanF1 + 2},    {14, kScanF1 + 3},
    {15, kScanF1 + 4},    {17, kScanF1 + 5},    {18, kScanF1 + 6},    {19, kScanF1 + 7},
    {20, kScanF1 + 8},    {21, kScanF10},       {23, kScanF11},       {24, kScanF12},
};

// The Linux console sends F1 to F5 as ESC [ [ A to E.
constexpr char kLinuxFunctionFirst = 'A';
constexpr char kLinuxFunctionLast = 'E';

bool IsParameter(uint8_t byte) { return byte >= 0x30 && byte <= 0x3F; }
bool IsIntermediate(uint8_t byte) { return byte >= 0x20 && byte <= 0x2F; }
bool IsFinal(uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

// Key codes are small; a caller's long run of digits stops counting at a
// value no key has, instead of overflowing.
int FirstNumber(const std::string& sequence) {
  constexpr int kNoKey = 10000;
  int number = 0;
  for (std::size_t i = 2; i < sequence.size() && sequence[i] >= '0' && sequence[i] <= '9'; ++i) {
    number = std::min(kNoKey, number * 10 + (sequence[i] - '0'));
  }
  return number;
}

bool Delivered(KeySet keys, uint8_t scan) {
  return keys == KeySet::kPcKeyboard || scan == kScanLeft || scan == kScanDelete;
}

}  // namespace

void KeyDecoder::Push(uint8_t byte, std::string& out) {
  switch (state_) {
    case State::kPlain:
      if (byte == kEsc) {
        state_ = State::kEscape;
        pending_.assign(1, static_cast<char>(byte));
      } else {
        out.push_back(static_cast<char>(byte));
      }
      return;
    case State::kEscape:
      if (byte == '[' || byte == 'O') {
        state_ = byte == '[' ? State::kCsi : State::kSs3;
        pending_.push_back(static_cast<char>(byte));
        return;
      }
      break;
    case State::kCsi:
      if (byte == '[' && pending_.size() == 2) {
        state_ = State::kLinuxFunction;
        pending_.push_back(static_cast<char>(byte));
        return;
      }
      if (IsParameter(byte) || IsIntermediate(byte)) {
        pending_.push_back(static_cast<char>(byte));
        if (pending_.size() > kLongestSequence) GiveAsTyped(out);
        return;
      }
      if (IsFinal(byte)) return Finish(static_cast<char>(byte), out);
      break;
    case State::kSs3:
      if (IsParameter(byte)) {
        pending_.push_back(static_cast<char>(byte));
        if (pending_.size() > kLongestSequence) GiveAsTyped(out);
        return;
      }
      if (IsFinal(byte)) return Finish(static_cast<char>(byte), out);
      break;
    case State::kLinuxFunction:
      if (IsFinal(byte)) return Finish(static_cast<char>(byte), out);
      break;
  }
  // Not part of a sequence: what came before goes out as typed, and this
  // byte starts afresh (it may be another ESC).
  GiveAsTyped(out);
  Push(byte, out);
}

void KeyDecoder::Silence(std::string& out) { GiveAsTyped(out); }

void KeyDecoder::Finish(char final, std::string& out) {
  int scan = -1;
  if (state_ == State::kLinuxFunction) {
    if (final >= kLinuxFunctionFirst && final <= kLinuxFunctionLast) {
      scan = kScanF1 + (final - kLinuxFunctionFirst);
    }
  } else if (state_ == State::kCsi && final == '~') {
    const int number = FirstNumber(pending_);
    for (const NumberKey& key : kTildeKeys) {
      if (key.number == number) scan = key.scan;
    }
  } else {
    for (const LetterKey& key : kLetterKeys) {
      if (key.final == final) scan = key.scan;
    }
  }
  state_ = State::kPlain;
  pending_.clear();
  if (scan >= 0 && Delivered(keys_, static_cast<uint8_t>(scan))) {
    out.push_back('\0');
    out.push_back(static_cast<char>(scan));
  }
}

void KeyDecoder::GiveAsTyped(std::string& out) {
  out.append(pending_);
  pending_.clear();
  state_ = State::kPlain;
}

}  // namespace dialbook
