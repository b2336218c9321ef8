// Dialbook.ini as a sysop may have edited it: the input is the whole file.
// The reader's values hold no line end, NUL or blanks at either end; written
// out again one "key=value" under its "[section]" they read back the same;
// a line is bad only where a line exists. LoadExports on the same file
// gives outputs whose keys are the [exports] keys read, with the value as
// its path, none twice, and problems of one line each; it never ends the
// program.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>

#include "bulletins/exports_config.h"
#include "bulletins/ini_text.h"
#include "doorio/program_end.h"
#include "fuzz_support.h"

namespace {

using namespace dialbook;

bool Blank(char ch) { return ch == ' ' || ch == '\t' || ch == '\v' || ch == '\f'; }

void ExpectClean(const std::string& text, const std::string& what) {
  fuzz::Expect(text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos,
               [&] { return what + " holds a line end or NUL: " + fuzz::Escaped(text); });
  fuzz::Expect(text.empty() || (!Blank(text.front()) && !Blank(text.back())),
               [&] { return what + " has blanks at an end: " + fuzz::Escaped(text); });
}

// Lines as the reader counts them: each ends at LF, CR LF or CR.
int Lines(std::string_view bytes) {
  int lines = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))) {
      ++lines;
    }
  }
  return lines + (!bytes.empty() && bytes.back() != '\n' && bytes.back() != '\r' ? 1 : 0);
}

std::string Lower(std::string text) {
  for (char& ch : text) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::EnterWorkDirectory();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const IniText text = ParseIniText(bytes);
  std::string again;
  for (const IniValue& value : text.values) {
    ExpectClean(value.section, "a section");
    ExpectClean(value.key, "a key");
    ExpectClean(value.value, "a value");
    again += "[" + value.section + "]\n" + value.key + "=" + value.value + "\n";
  }
  fuzz::Expect(text.firstBadLine >= 0 &&
                   text.firstBadLine <=
                       Lines(bytes.substr(bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0)),
               [&] {
                 return "bad line " + std::to_string(text.firstBadLine) + " of " +
                        std::to_string(Lines(bytes));
               });
  const IniText reread = ParseIniText(again);
  fuzz::Expect(reread.firstBadLine == 0, "the values written out again read as a bad line");
  fuzz::Expect(reread.values.size() == text.values.size(), "the values written out again differ");
  for (std::size_t i = 0; i < text.values.size(); ++i) {
    fuzz::Expect(
        reread.values[i].section == text.values[i].section &&
            reread.values[i].key == text.values[i].key &&
            reread.values[i].value == text.values[i].value,
        [&] { return "value " + std::to_string(i) + " written out again reads otherwise"; });
  }

  std::remove(kExportsFileName);
  fuzz::WriteWholeFile(kExportsFileName, bytes);
  DoorConfig config;
  config.fullBulletinPath = "Full.txt";
  config.shortBulletinPath = "Short.txt";
  config.dropFilePath = "./Door.sys";
  ExportsConfig exports;
  try {
    exports = LoadExports(PosixFiles(), config);
  } catch (const ProgramEnded& end) {
    fuzz::Fail("LoadExports ended the program with " + std::to_string(end.exitCode));
  }
  std::set<std::string> keys;
  for (const ExportTarget& target : exports.outputs) {
    fuzz::Expect(keys.insert(target.key).second, [&] { return target.key + " is written twice"; });
    bool given = false;
    for (const IniValue& value : text.values) {
      given = given || (Lower(value.section) == "exports" && Lower(value.key) == target.key &&
                        value.value == target.path);
    }
    fuzz::Expect(given, [&] {
      return target.key + " = " + fuzz::Escaped(target.path) + " is not in the file";
    });
    fuzz::Expect(!target.path.empty(), [&] { return target.key + " has no path"; });
  }
  for (const std::string& problem : exports.problems) {
    fuzz::Expect(problem.find_first_of("\r\n") == std::string::npos,
                 [&] { return "a problem of more than one line: " + fuzz::Escaped(problem); });
  }
  return 0;
}
