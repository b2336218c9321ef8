/*
 * Turns text into 16-bit record numbers under two rules: ReadIndexNumber accepts blanks and a sign
 * and says why a line fails, while CallerRecord accepts bare digits and keeps the text with an
 * empty number otherwise.
 */
#include "doorio/record_number.h"

#include <limits>

namespace dialbook {
namespace {

bool IsBlank(char ch) { return ch == ' ' || ch == '\t'; }

}  // namespace

IndexNumber ReadIndexNumber(std::string_view line) {
  using Read = IndexNumber::Read;
  std::size_t at = 0;
  while (at < line.size() && IsBlank(line[at])) ++at;
  std::size_t end = line.size();
  while (end > at && IsBlank(line[end - 1])) --end;
  if (at == end) return {Read::kBlank};
  bool negative = false;
  if (line[at] == '+' || line[at] == '-') negative = line[at++] == '-';
  if (at == end) return {Read::kNotANumber};
  long value = 0;
  bool tooLarge = false;
  for (; at < end; ++at) {
    if (line[at] < '0' || line[at] > '9') return {Read::kNotANumber};
    // Past every 16-bit value: only digits are still looked at.
    if (!tooLarge) value = value * 10 + (line[at] - '0');
    // 32768 itself passes here because "-32768" needs it; the check after the sign refuses the
    // positive one. Value stops growing at 327689 at most, so it cannot overflow.
    tooLarge = tooLarge || value > 32768;
  }
  if (negative) value = -value;
  if (tooLarge || value < std::numeric_limits<int16_t>::min() ||
      value > std::numeric_limits<int16_t>::max()) {
    return {Read::kOutOfRange};
  }
  return {Read::kNumber, static_cast<int16_t>(value)};
}

CallerRecord::CallerRecord(std::string text) : text_(std::move(text)) {
  if (text_.empty()) return;
  long value = 0;
  for (char ch : text_) {
    if (ch < '0' || ch > '9') return;
    value = value * 10 + (ch - '0');
    if (value > kMaxRecordNumber) return;
  }
  number_ = RecordNumber{static_cast<int16_t>(value)};
}

}  // namespace dialbook
