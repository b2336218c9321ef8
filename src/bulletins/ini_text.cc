/*
 * Cuts the bytes into lines and reads each one on its own. ParseIniText owns the current section
 * name, which ReadLine replaces at a section line and copies into each value after it. A bad line
 * adds nothing and parsing goes on, with only the first one's number kept.
 */
#include "bulletins/ini_text.h"

namespace dialbook {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\v' || ch == '\f';
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Where the first of `stops` is, or where a ";" after a blank begins a
// comment, whichever comes first; text.size() when neither does.
std::size_t StopOrComment(std::string_view text, std::string_view stops) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (stops.find(text[i]) != std::string_view::npos) return i;
    // Without a blank before it a ";" is ordinary text: "a;b" is read whole, "a ;b" stops at 2.
    if (text[i] == ';' && i > 0 && IsBlank(text[i - 1])) return i;
  }
  return text.size();
}

// Reads one line (without its end) into the parse; false when it is bad.
bool ReadLine(std::string_view line, std::string& section, IniText& text) {
  if (line.find('\0') != std::string_view::npos) return false;
  line = Trimmed(line);
  if (line.empty() || line.front() == ';' || line.front() == '#') return true;
  if (line.front() == '[') {
    // The 1 added undoes the substr: for "[ab]" the search gives 2 and the "]" is at 3.
    const std::size_t end = StopOrComment(line.substr(1), "]") + 1;
    if (end >= line.size() || line[end] != ']') return false;
    section = std::string(Trimmed(line.substr(1, end - 1)));
    return true;
  }
  const std::size_t equals = StopOrComment(line, "=:");
  if (equals >= line.size() || (line[equals] != '=' && line[equals] != ':')) return false;
  std::string_view value = line.substr(equals + 1);
  // Searched before trimming, so a blank after the "=" still counts: "k= ;x" gives an empty value,
  // "k=;x" gives ";x".
  value = Trimmed(value.substr(0, StopOrComment(value, "")));
  text.values.push_back(
      {section, std::string(Trimmed(line.substr(0, equals))), std::string(value)});
  return true;
}

}  // namespace

IniText ParseIniText(std::string_view bytes) {
  IniText text;
  if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    bytes.remove_prefix(kByteOrderMark.size());
  }
  std::string section;
  int number = 0;
  while (!bytes.empty()) {
    ++number;
    const std::size_t end = bytes.find_first_of("\r\n");
    const std::string_view line = bytes.substr(0, end);
    if (end == std::string_view::npos) {
      bytes = {};
    } else {
      // CR LF is taken as one end, or the LF would count as an empty line and shift the numbers.
      const bool crLf = bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n';
      bytes.remove_prefix(end + (crLf ? 2 : 1));
    }
    if (!ReadLine(line, section, text) && text.firstBadLine == 0) text.firstBadLine = number;
  }
  return text;
}

}  // namespace dialbook
