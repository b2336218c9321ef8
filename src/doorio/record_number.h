// A caller's record number: the caller's place in the board's user file, as
// the drop file gives it, and the number that names the caller's listing
// files ("U57-1.BBS"). The DOS door kept it in a 16-bit integer. It is read
// once where it enters (the drop file, the index) and travels as this type;
// a listing file's name writes it in plain decimal.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace dialbook {

// The largest record number a board gives a caller.
inline constexpr int kMaxRecordNumber = 32767;

struct RecordNumber {
  int16_t value = 0;
  auto operator<=>(const RecordNumber&) const = default;
  // As a listing file's name writes it: "57", "-3".
  std::string Text() const { return std::to_string(value); }
};

// What a line of the index that holds a number (a record or a listing
// count) reads as: a 16-bit decimal, blanks around it and a sign allowed.
struct IndexNumber {
  enum class Read {
    kNumber,
    // Nothing but blanks: a number lost (a hand edit), never 0, which would
    // let the next change rewrite the entry on it and an Add write over the
    // listing it counted.
    kBlank,
    kNotANumber,
    kOutOfRange,  // a decimal number past what 16 bits hold
  };
  Read read = Read::kBlank;
  int16_t value = 0;  // when read is kNumber
  explicit operator bool() const { return read == Read::kNumber; }
};
IndexNumber ReadIndexNumber(std::string_view line);

// The record number on the drop file's line, kept as the board wrote it for
// the reports that name it, and read once by the drop file's rule: plain
// decimal digits (leading zeros allowed) from 0 to kMaxRecordNumber.
class CallerRecord {
 public:
  CallerRecord() = default;
  CallerRecord(std::string text);  // implicit: a drop file's line becomes one
  CallerRecord& operator=(std::string text) { return *this = CallerRecord(std::move(text)); }

  const std::string& text() const { return text_; }
  // Nothing when the line is not such a number.
  const std::optional<RecordNumber>& number() const { return number_; }
  bool operator==(const CallerRecord& other) const { return text_ == other.text_; }
  bool operator==(std::string_view text) const { return text_ == text; }

 private:
  std::string text_;
  std::optional<RecordNumber> number_;
};

}  // namespace dialbook
