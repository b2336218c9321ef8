/*
 * Reads the [network] settings into a NetworkConfig and gathers a line of text for what is wrong
 * with them. LoadNetworkConfig collects the file's bytes and hands them to ParseNetworkConfig,
 * which walks the values once in file order and puts good ones over the struct's defaults. A bad
 * value does not end the walk, so one run can name several, and the caller then asks usable().
 * Checks that need the whole section, the required keys and the order of the two silent periods,
 * come after the walk.
 */
#include "network/net_config.h"

#include <cstring>
#include <set>

#include "bulletins/exports_config.h"
#include "bulletins/ini_text.h"
#include "doorio/decoders/shell_text.h"
#include "doorio/file_ops.h"

namespace dialbook {
namespace {


std::string Where(const std::string& key) {
  return std::string(kExportsFileName) + " [network] " + key;
}

// A whole number from `low` to `high`, plain decimal.
bool ReadNumber(const std::string& text, long low, long high, long& value) {
  // Nine digits at most keep the number at 999999999 or less, which fits a 32-bit long, so atol
  // cannot overflow. Signs and blanks fail the digit test.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  // Written even when the range test then fails, so a caller may use `value` only after true.
  value = std::atol(text.c_str());
  return value >= low && value <= high;
}

bool IsAreaTag(const std::string& tag) {
  if (tag.empty() || tag.size() > 60) return false;
  for (char ch : tag) {
    // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
    // unsigned, they fail the second.
    if (ch <= ' ' || ch >= 0x7F) return false;
  }
  return true;
}

}  // namespace

NetworkConfig ParseNetworkConfig(std::string_view bytes) {
  NetworkConfig config;
  std::set<std::string> seen;
  for (const IniValue& value : ParseIniText(bytes).values) {
    if (Lower(value.section) != "network") continue;
    config.present = true;
    const std::string key = Lower(value.key);
    const std::string& text = value.value;
    // The first value given stays; a repeat is reported and skipped, even when the first could not
    // be used.
    if (!seen.insert(key).second) {
      config.problems.push_back(Where(key) + " is given more than once");
      continue;
    }
    long number = 0;
    if (key == "address") {
      const auto address = ParseFtnAddress(text);
      if (!address) {
        config.problems.push_back(Where(key) + " \"" + text +
                                  "\" is not an FTN address (zone:net/node or zone:net/node.point)");
      } else {
        config.address = *address;
      }
    } else if (key == "area") {
      if (!IsAreaTag(text)) {
        config.problems.push_back(Where(key) + " \"" + text +
                                  "\" is not an echo tag (1 to 60 characters, no blanks)");
      }
      config.area = text;
    } else if (key == "area_path") {
      if (text.empty()) config.problems.push_back(Where(key) + " names no directory");
      config.areaPath = text;
    } else if (key == "records") {
      const std::size_t dash = text.find('-');
      long first = 0;
      long last = 0;
      // Both ends must be read before either is stored, so a bad range leaves the default pair
      // whole. "30000-40000" fails because 40000 is over 32767, the most an int16_t holds.
      if (dash == std::string::npos || !ReadNumber(text.substr(0, dash), 0, 32767, first) ||
          !ReadNumber(text.substr(dash + 1), 0, 32767, last) || first > last) {
        config.problems.push_back(Where(key) + " \"" + text +
                                  "\" is not a range FIRST-LAST of record numbers from 0 to 32767");
      } else {
        config.firstRecord = static_cast<int16_t>(first);
        config.lastRecord = static_cast<int16_t>(last);
      }
    } else if (key == "state_days" || key == "hide_after_days" || key == "remove_after_days") {
      if (!ReadNumber(text, 1, 3650, number)) {
        config.problems.push_back(Where(key) + " \"" + text + "\" is not a number of days from 1 to 3650");
      } else if (key == "state_days") {
        config.stateDays = static_cast<int>(number);
      } else if (key == "hide_after_days") {
        config.hideAfterDays = static_cast<int>(number);
      } else {
        config.removeAfterDays = static_cast<int>(number);
      }
    } else if (key == "signatures") {
      const std::string yes = Lower(text);
      if (yes == "yes" || yes == "no") {
        config.signatures = yes == "yes";
      } else {
        config.problems.push_back(Where(key) + " \"" + text + "\" is neither yes nor no");
      }
    } else {
      config.problems.push_back(Where(key) + " is not a setting of [network]");
    }
  }
  // Without the section nothing is required, so the checks below must not run.
  if (!config.present) return config;
  for (const char* needed : {"address", "area", "area_path"}) {
    // `seen` also holds keys whose value was refused, so a bad address is not reported as missing
    // too.
    if (seen.count(needed) == 0) config.problems.push_back(Where(needed) + " is missing");
  }
  // Defaults take part: hide_after_days = 60 alone is reported against the default 56. Equal
  // periods pass.
  if (config.removeAfterDays < config.hideAfterDays) {
    config.problems.push_back(Where("remove_after_days") +
                              " is shorter than hide_after_days: a board is hidden before it is removed");
  }
  // The sysop's text in them goes to a terminal, as Dialbook.ini's other lines.
  for (std::string& line : config.problems) line = ShellUtf8(line);
  return config;
}

NetworkConfig LoadNetworkConfig(FileSystem& files) {
  const std::string file = ResolveCommonSpelling(files, kExportsFileName);
  InputFile input(files);
  if (input.Open(file) != 0) return {};  // LoadExports names a file it cannot read
  std::string bytes;
  char block[8192];
  for (long got; (got = input.Read(block, sizeof block)) > 0;) {
    bytes.append(block, static_cast<std::size_t>(got));
    // Past 1 MiB (1048576 bytes) the result is the same as for a file without the section.
    if (bytes.size() > (1u << 20)) return {};
  }
  return ParseNetworkConfig(bytes);
}

}  // namespace dialbook
