/*
 * Turns the settings sections of Dialbook.ini into a DoorSettings and words what is wrong with a
 * key or value in them. One table for a section drives both: Problem runs a row's reader on a
 * scratch struct, Apply runs the same reader on the settings in use, so the two agree on what is
 * sound. LoadDoorSettings applies values without reporting; the wording gets out through
 * kOtherIniSections, whose functions OnValue calls while LoadExports runs.
 */
#include "bulletins/door_settings.h"

#include <iterator>
#include <set>

#include "bulletins/exports_config.h"
#include "doorio/file_ops.h"

namespace dialbook {
namespace {


bool ReadYesNo(const std::string& value, bool& out) {
  const std::string word = Lower(value);
  if (word == "yes" || word == "true" || word == "on" || word == "1") {
    out = true;
    return true;
  }
  if (word == "no" || word == "false" || word == "off" || word == "0") {
    out = false;
    return true;
  }
  return false;
}

// Digits alone are taken, so "-1", "+5" and "5 " fail, while "007" reads as 7. The limit of six
// characters keeps `number` at 999999 or less, so the sum cannot overflow an int. `out` is written
// only on success.
bool ReadWhole(const std::string& value, int low, int high, int& out) {
  if (value.empty() || value.size() > 6) return false;
  int number = 0;
  for (char ch : value) {
    if (ch < '0' || ch > '9') return false;
    number = number * 10 + (ch - '0');
  }
  if (number < low || number > high) return false;
  out = number;
  return true;
}

// One row a key: its name, what a sound value is, and how it is read.
template <typename Settings>
struct Key {
  const char* name;
  const char* sound;  // for the problem line
  // Must leave `settings` as it was when it returns false: Apply ignores the result and counts on
  // the default still being there.
  bool (*Read)(const std::string& value, Settings& settings);
};

constexpr Key<ListingsSettings> kListingsKeys[] = {
    {"addresses", "yes or no",
     [](const std::string& v, ListingsSettings& s) { return ReadYesNo(v, s.addresses); }},
};

constexpr Key<ViewSettings> kViewKeys[] = {
    {"search", "yes or no",
     [](const std::string& v, ViewSettings& s) { return ReadYesNo(v, s.search); }},
};

constexpr Key<VerifySettings> kVerifyKeys[] = {
    {"timeout", "whole seconds from 1 to 300",
     [](const std::string& v, VerifySettings& s) { return ReadWhole(v, 1, 300, s.timeoutSeconds); }},
    {"connections", "a whole number from 1 to 256",
     [](const std::string& v, VerifySettings& s) { return ReadWhole(v, 1, 256, s.connections); }},
    {"allow_private", "yes or no",
     [](const std::string& v, VerifySettings& s) { return ReadYesNo(v, s.allowPrivate); }},
    {"hide_silent_days", "whole days from 0 (none hidden) to 36500",
     [](const std::string& v, VerifySettings& s) {
       return ReadWhole(v, 0, 36500, s.hideSilentDays);
     }},
};

// Expects `key` in lower case, as the tables have it. For timeout = 0 in [verify], ReadWhole
// refuses 0 as below 1 and the line says it is "0", not whole seconds from 1 to 300.
template <typename Settings, std::size_t N>
std::string Problem(const char* section, const Key<Settings> (&keys)[N], const std::string& key,
                    const std::string& value) {
  for (const Key<Settings>& known : keys) {
    if (key != known.name) continue;
    Settings scratch;
    if (known.Read(value, scratch)) return "";
    return key + " in [" + section + "] is \"" + value + "\", not " + known.sound +
           "; the default is used";
  }
  return "unknown key \"" + key + "\" in [" + section + "]; it is ignored";
}

template <typename Settings, std::size_t N>
void Apply(const Key<Settings> (&keys)[N], const std::string& key, const std::string& value,
           Settings& settings) {
  for (const Key<Settings>& known : keys) {
    if (key == known.name) (void)known.Read(value, settings);  // a bad value leaves the default
  }
}

}  // namespace

// Names are in lower case because the section is lowered before it is compared. A new section
// needs a row here, or OnValue calls it unknown, and its own line in LoadDoorSettings, or its
// values are checked but not applied.
const IniSection kOtherIniSections[] = {
    {"network", nullptr},  // the directory's sharing, read and checked with its own settings
    {"listings",
     [](const std::string& key, const std::string& value) {
       return Problem("listings", kListingsKeys, key, value);
     }},
    {"view",
     [](const std::string& key, const std::string& value) {
       return Problem("view", kViewKeys, key, value);
     }},
    {"verify",
     [](const std::string& key, const std::string& value) {
       return Problem("verify", kVerifyKeys, key, value);
     }},
};
const std::size_t kOtherIniSectionCount = std::size(kOtherIniSections);

DoorSettings LoadDoorSettings(FileSystem& files) {
  DoorSettings settings;
  const DialbookIni ini = ReadDialbookIni(files);
  if (!ini.fault.empty()) return settings;
  std::set<std::string> seen;  // "section.key": the first of each counts
  for (const IniValue& value : ini.text.values) {
    const std::string section = Lower(value.section);
    const std::string key = Lower(value.key);
    // The first one counts even when its value is bad: timeout = 0 followed by timeout = 20 leaves
    // the default 10, in step with OnValue's "the first is used".
    if (!seen.insert(section + "." + key).second) continue;
    if (section == "listings") Apply(kListingsKeys, key, value.value, settings.listings);
    if (section == "view") Apply(kViewKeys, key, value.value, settings.view);
    if (section == "verify") Apply(kVerifyKeys, key, value.value, settings.verify);
  }
  return settings;
}

}  // namespace dialbook
