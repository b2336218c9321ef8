#include "doorio/decoders/key_decoder.h"

#include <algorithm>

#include "doorio/screen_codes.h"

namespace dialbook {
namespace {

constexpr uint8_t kEsc = 0x1B;
// What tells a key from another: no key's sequence is longer. A longer one
// (a caller's long run of parameters) is read to its end and told by what
// was kept.
constexpr std::size_t kKeptBytes = 16;
constexpr int kMouseReportBytes = 3;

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

// ECMA-48's three kinds of byte in a control sequence, as a terminal's own
// parser reads them: parameters, then intermediates, then one final byte.

// rxvt ends a key number with '$' (Shift), '^' (Ctrl) or '@' (Ctrl-Shift) in
// place of '~'. '$' is an intermediate byte to ECMA-48, so without this a
// shifted key would wait for a final byte and swallow the next key.
bool IsRxvtModifiedTilde(const std::string& kept, uint8_t byte) {
  if (byte != '$' && byte != '^' && byte != '@') return false;
  if (kept.size() < 3) return false;
  for (std::size_t i = 2; i < kept.size(); ++i) {
    if (kept[i] < '0' || kept[i] > '9') return false;
  }
  return true;
}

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

void KeyDecoder::Push(uint8_t byte, std::vector<Key>& out) {
  switch (state_) {
    case State::kPlain:
      if (byte == kEsc) {
        state_ = State::kEscape;
      } else {
        out.push_back({byte, false});
      }
      return;
    case State::kEscape:
      if (byte == '[' || byte == 'O') {
        state_ = byte == '[' ? State::kCsi : State::kSs3;
        kept_.assign(1, static_cast<char>(kEsc));
        Keep(byte);
        return;
      }
      // ESC then anything else: the Esc key, and this byte afresh (it may be
      // another ESC).
      out.push_back({kEsc, false});
      state_ = State::kPlain;
      return Push(byte, out);
    case State::kCsi:
      if (kept_.size() == 2 && byte == '[') {
        state_ = State::kLinuxFunction;
        return;
      }
      if (kept_.size() == 2 && byte == 'M') {
        state_ = State::kMouse;  // X10 mouse report: three bytes of any value follow
        mouseBytesLeft_ = kMouseReportBytes;
        return;
      }
      if (IsRxvtModifiedTilde(kept_, byte)) return Finish('~', out);
      if (IsCsiParameter(byte) || IsCsiIntermediate(byte)) return Keep(byte);
      if (IsCsiFinal(byte)) return Finish(static_cast<char>(byte), out);
      break;
    case State::kSs3:
      if (IsCsiParameter(byte)) return Keep(byte);
      if (IsCsiFinal(byte)) return Finish(static_cast<char>(byte), out);
      break;
    case State::kLinuxFunction:
      if (IsCsiFinal(byte)) return Finish(static_cast<char>(byte), out);
      break;
    case State::kMouse:
      if (--mouseBytesLeft_ == 0) Drop();
      return;
  }
  // A byte that cannot continue the sequence ends it: the sequence was no
  // key and gives nothing, and this byte counts afresh (Enter, another ESC).
  Drop();
  Push(byte, out);
}

void KeyDecoder::Silence(std::vector<Key>& out) {
  if (state_ != State::kEscape) return;  // a sequence under way waits for its end
  out.push_back({kEsc, false});
  state_ = State::kPlain;
}

void KeyDecoder::Keep(uint8_t byte) {
  if (kept_.size() < kKeptBytes) kept_.push_back(static_cast<char>(byte));
}

void KeyDecoder::Drop() {
  kept_.clear();
  state_ = State::kPlain;
}

void KeyDecoder::Finish(char final, std::vector<Key>& out) {
  int scan = -1;
  if (state_ == State::kLinuxFunction) {
    if (final >= kLinuxFunctionFirst && final <= kLinuxFunctionLast) {
      scan = kScanF1 + (final - kLinuxFunctionFirst);
    }
  } else if (state_ == State::kCsi && final == '~') {
    const int number = FirstNumber(kept_);
    for (const NumberKey& key : kTildeKeys) {
      if (key.number == number) scan = key.scan;
    }
  } else {
    for (const LetterKey& key : kLetterKeys) {
      if (key.final == final) scan = key.scan;
    }
  }
  Drop();
  if (scan >= 0 && Delivered(keys_, static_cast<uint8_t>(scan))) {
    out.push_back({static_cast<uint8_t>(scan), true});
  }
}

}  // namespace dialbook
