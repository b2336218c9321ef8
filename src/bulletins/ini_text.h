// The INI form Dialbook.ini is written in, read from its bytes: [section]
// lines, "key = value" (or "key: value") lines, comment lines starting with
// ";" or "#", and a ";" after a blank ending a value. A line ends at LF,
// CR LF or CR alone and is read whole, whatever its length.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dialbook {

struct IniValue {
  std::string section;  // "" before the first [section]
  std::string key;
  std::string value;
};

struct IniText {
  std::vector<IniValue> values;  // in the file's order
  int firstBadLine = 0;          // the first line that is none of the forms, 0 when none
};

// Blanks around a section name, a key and a value are not part of them.
// Every line stands alone: a line that begins with a blank is read as any
// other (no continuation lines). A line that holds a NUL byte is bad. A
// UTF-8 byte-order mark at the start is read past.
IniText ParseIniText(std::string_view bytes);

}  // namespace dialbook
