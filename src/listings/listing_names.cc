/*
 * Judges file names by their text alone, without touching the disk. ListingFileNameParts holds the
 * strict rules, and the checks for plain, staged and moving names rest on it, while
 * LooksLikeListingFileName accepts looser spellings. The views handed back point into the caller's
 * name, so that text must outlive them.
 */
#include "listings/listing_names.h"

#include <charconv>
#include <cstdint>
#include <string>

#include "doorio/file_ops.h"

namespace dialbook {
namespace {

bool IsAlphanumeric(char ch) {
  return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
}

// A number written as std::to_string writes it, from `least` to `most`.
bool IsPlainNumber(std::string_view text, long least, long most) {
  // from_chars alone would take "057" and "-0"; writing the value back and comparing refuses both.
  // Overflow sets an error, and in "5 " the parse stops before the blank, short of the end.
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= least &&
         value <= most && std::to_string(value) == text;
}

}  // namespace

bool IsRecordNumberText(std::string_view text) {
  return IsPlainNumber(text, INT16_MIN, INT16_MAX);
}

bool LooksLikeListingFileName(std::string_view name) {
  // The size test comes first so that the subtractions cannot wrap. Searching from 2 passes over a
  // record's minus sign, and the upper bound leaves at least one character between the dash and
  // ".BBS"; npos fails it too.
  return name.size() > 7 && (name[0] == 'U' || name[0] == 'u') &&
         SameName(name.substr(name.size() - 4), ".BBS") && name.find('-', 2) < name.size() - 5;
}

std::optional<ListingFileParts> ListingFileNameParts(std::string_view name) {
  if (name.size() < 8 || (name[0] != 'U' && name[0] != 'u')) return std::nullopt;
  if (!SameName(name.substr(name.size() - 4), ".BBS")) return std::nullopt;
  // Cuts off the "U" and the four characters of ".BBS": "U-3-2.BBS" leaves "-3-2", which splits at
  // index 2 into "-3" and "2".
  const std::string_view middle = name.substr(1, name.size() - 5);
  // The record may be negative: its own '-' comes first.
  const std::size_t dash = middle.find('-', 1);
  if (dash == std::string_view::npos) return std::nullopt;
  const std::string_view record = middle.substr(0, dash);
  const std::string_view number = middle.substr(dash + 1);
  if (!IsRecordNumberText(record) || !IsPlainNumber(number, 1, INT16_MAX)) return std::nullopt;
  int value = 0;
  // The result needs no check: IsPlainNumber has already held the text to 1 to 32767.
  std::from_chars(number.data(), number.data() + number.size(), value);
  return ListingFileParts{record, value};
}

bool IsListingFileName(std::string_view name) { return ListingFileNameParts(name).has_value(); }

bool IsStagedListingName(std::string_view staged, std::string_view listing) {
  constexpr std::size_t kUnique = 6;
  // `listing` itself must be a proper name, or a path such as "../x/U57-1.BBS" would pass as the
  // prefix of its own copy.
  if (!IsListingFileName(listing) || !staged.starts_with(listing)) return false;
  const std::string_view rest = staged.substr(listing.size());
  if (rest.size() != kReplacementMark.size() + kUnique || !rest.starts_with(kReplacementMark)) {
    return false;
  }
  for (char ch : rest.substr(kReplacementMark.size())) {
    if (!IsAlphanumeric(ch)) return false;
  }
  return true;
}

}  // namespace dialbook

namespace dialbook {

std::string_view ListingStagedAs(std::string_view name) {
  // A name ending in ".moving" has a dot where the staging mark has its last "-", so it cannot be
  // a staged copy as well and this branch may answer for good.
  if (name.size() > kMovingMark.size() &&
      SameName(name.substr(name.size() - kMovingMark.size()), kMovingMark)) {
    const std::string_view listing = name.substr(0, name.size() - kMovingMark.size());
    return IsListingFileName(listing) ? listing : std::string_view();
  }
  const std::size_t mark = name.rfind(kReplacementMark);
  if (mark == std::string_view::npos) return {};
  const std::string_view listing = name.substr(0, mark);
  return IsStagedListingName(name, listing) ? listing : std::string_view();
}

}  // namespace dialbook
