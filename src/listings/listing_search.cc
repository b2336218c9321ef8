/*
 * Turns a typed search into folded words and wanted flags, then tests listings against it.
 * ParseSearch does the folding of the search once, so MatchesSearch folds only the listing's
 * characters as it compares and builds no strings. Flags and words must all agree for a match.
 */
#include "listings/listing_search.h"

#include <algorithm>

namespace dialbook {
namespace {

// Folds ASCII letters only; other bytes pass unchanged, whatever the locale.
char Folded(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }

struct FlagName {
  const char* name;
  char ListingRecord::*flag;
};

// Names must be in lower case, since a word is folded before it is compared with them. Several
// spellings may lead to one flag.
constexpr FlagName kFlagNames[] = {
    {"files", &ListingRecord::hasFiles},    {"doors", &ListingRecord::hasDoors},
    {"cdrom", &ListingRecord::hasCdRom},    {"cd_rom", &ListingRecord::hasCdRom},
    {"cd-rom", &ListingRecord::hasCdRom},   {"fido", &ListingRecord::hasFidoNet},
    {"fidonet", &ListingRecord::hasFidoNet}, {"free", &ListingRecord::isFree}};

// The text fields a word is looked for in, in the listing file's order.
constexpr std::string ListingRecord::*kSearchedFields[] = {
    &ListingRecord::boardName, &ListingRecord::sysopName, &ListingRecord::areaCode,
    &ListingRecord::phoneNumber, &ListingRecord::hours,   &ListingRecord::location,
    &ListingRecord::modemInfo,  &ListingRecord::description1, &ListingRecord::description2};

// `word` must be folded already: only the field's side is folded here.
bool HoldsFolded(const std::string& field, const std::string& word) {
  return std::search(field.begin(), field.end(), word.begin(), word.end(),
                     [](char a, char b) { return Folded(a) == b; }) != field.end();
}

}  // namespace

ListingSearch ParseSearch(std::string_view text) {
  ListingSearch search;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    const std::size_t end = std::min(text.find(' ', at), text.size());
    std::string word(text.substr(at, end - at));
    at = end;
    // Taken before folding, so `shown` keeps the capitals as typed.
    if (!search.shown.empty()) search.shown += ' ';
    search.shown += word;
    for (char& ch : word) ch = Folded(ch);
    bool isFlag = false;
    // A lone "+" or "-" names no flag and stays text. The comparison below takes the whole rest of
    // the word, so "+door" is text too.
    if (word.size() > 1 && (word[0] == '+' || word[0] == '-')) {
      for (const FlagName& known : kFlagNames) {
        if (word.compare(1, std::string::npos, known.name) != 0) continue;
        search.flags.push_back({known.flag, word[0] == '+'});
        isFlag = true;
        break;
      }
    }
    if (!isFlag) search.words.push_back(std::move(word));
  }
  return search;
}

bool MatchesSearch(const ListingSearch& search, const ListingRecord& record) {
  for (const FlagWanted& wanted : search.flags) {
    // A flag holding CR counts as not set, so "-fido" accepts it. "+doors -doors" can match
    // nothing.
    if (IsSet(record.*wanted.flag) != wanted.set) return false;
  }
  // Each word may be found in a different field, but one word cannot run across two.
  for (const std::string& word : search.words) {
    bool found = false;
    for (std::string ListingRecord::*field : kSearchedFields) {
      if (HoldsFolded(record.*field, word)) {
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}

}  // namespace dialbook
