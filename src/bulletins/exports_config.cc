/*
 * Reads Dialbook.ini into the list of outputs to write, and checks where the outputs and the two
 * bulletins of Dbk.cfg would land. In LoadExports the parsed values go one by one through OnValue,
 * which gathers targets and problems in a Reading; only then are the paths looked at, in file
 * order, each against those accepted before it. The bulletin functions share ConfiguredBulletins
 * for the paths and their line numbers. UnwritableBulletin and UncreatableBulletin pass over a
 * path that BulletinRefused turns down, which BulletinPathProblems reports.
 */
#include "bulletins/exports_config.h"

#include <strings.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <set>

#include "bulletins/door_files.h"
#include "bulletins/ini_text.h"
#include "doorio/checked.h"
#include "doorio/decoders/shell_text.h"
#include "doorio/file_ops.h"

namespace dialbook {
namespace {

// Keys are in lower case: OnValue lowers the name from the file before it compares, so HTML and
// html are the same key.
struct KeyName {
  const char* key;
  ExportKind kind;
};

constexpr KeyName kKeys[] = {
    {"ansi_full", ExportKind::kAnsiFull}, {"ansi_short", ExportKind::kAnsiShort},
    {"text_full", ExportKind::kTextFull}, {"text_short", ExportKind::kTextShort},
    {"html", ExportKind::kHtml},          {"json", ExportKind::kJson}};

constexpr const char* kEncodingKey = "text_encoding";


std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Also a marker: LoadExports knows a refused link by this ending of PathProblem's text, so it has
// to stay the last thing there.
constexpr const char* kNotFollowed = ", so it is not followed";

// What the parser hands over, before any path is looked at.
struct Reading {
  // In the order of the file, which decides who keeps a path that two outputs name: the first
  // does.
  std::vector<ExportTarget> given;
  std::set<std::string> seen;        // keys, lower case
  std::set<std::string> repeated;    // keys given more than once
  std::set<std::string> badSections;
  std::vector<std::string> problems;
  std::string encoding;
};

// "[exports], [view] and [verify]": every section the door reads.
std::string KnownSections() {
  // With the four rows of kOtherIniSections this gives "[exports], [network], [listings], [view]
  // and [verify]"; the last row takes the "and".
  std::string names = "[exports]";
  for (std::size_t i = 0; i < kOtherIniSectionCount; ++i) {
    names += i + 1 == kOtherIniSectionCount ? " and [" : ", [";
    names += kOtherIniSections[i].name;
    names += "]";
  }
  return names;
}

// Files one value under its section and notes what is wrong with it. The first value of a key goes
// on to be judged or kept; a later one adds the key to `repeated`, and the insert there makes
// three copies of a key give one line, not two.
void OnValue(Reading& r, const std::string& section, const std::string& name,
             const std::string& value) {
  const std::string lowerSection = Lower(section);
  for (std::size_t i = 0; i < kOtherIniSectionCount; ++i) {
    if (lowerSection != kOtherIniSections[i].name) continue;
    const std::string sectionKey = lowerSection + "." + Lower(name);
    if (!r.seen.insert(sectionKey).second) {
      if (r.repeated.insert(sectionKey).second) {
        r.problems.push_back(std::string(kExportsFileName) + ": " + Lower(name) + " in [" +
                             lowerSection + "] is given more than once; the first is used");
      }
      return;
    }
    if (kOtherIniSections[i].Problem == nullptr) return;  // told by the settings' own reader
    const std::string problem = kOtherIniSections[i].Problem(Lower(name), value);
    if (!problem.empty()) r.problems.push_back(std::string(kExportsFileName) + ": " + problem);
    return;
  }
  // A section that is neither in the table nor [exports] is named once, however many keys it
  // holds.
  if (lowerSection != "exports") {
    if (r.badSections.insert(section).second) {
      r.problems.push_back(std::string(kExportsFileName) + ": unknown section [" + section +
                           "] (only " + KnownSections() + " are read); its keys are ignored");
    }
    return;
  }
  const std::string key = Lower(name);
  // Unlike the settings above, a repeated output is not settled by its first value: LoadExports
  // drops every key found in `repeated`, so neither path is written.
  if (!r.seen.insert(key).second) {
    if (r.repeated.insert(key).second) {
      r.problems.push_back(std::string(kExportsFileName) + ": " + key +
                           " is given more than once; " +
                           (key == kEncodingKey ? "text outputs are written in CP437"
                                                : "that output is skipped"));
    }
    return;
  }
  if (key == kEncodingKey) {
    // Kept even when it is unknown; LoadExports looks for the two UTF-8 spellings, and anything
    // else comes out as CP437.
    r.encoding = Lower(value);
    if (r.encoding != "utf-8" && r.encoding != "utf8" && r.encoding != "cp437") {
      r.problems.push_back(std::string(kExportsFileName) + ": text_encoding " + Quoted(value) +
                           " is neither cp437 nor utf-8; text outputs are written in CP437");
    }
    return;
  }
  for (const KeyName& known : kKeys) {
    if (key == known.key) {
      r.given.push_back({known.kind, known.key, value});
      return;
    }
  }
  r.problems.push_back(std::string(kExportsFileName) + ": unknown key " + Quoted(name) +
                       " in [exports]; it is ignored");
}

// A Dialbook.ini names seven values: far more than any hand-written one
// holds, and little enough to read whole.
constexpr long kMaxExportsFileBytes = 1 << 20;

// Reads `file` whole into `bytes`: "" when it could be, or what stopped it.
std::string ReadSmallFile(FileSystem& files, const std::string& file, std::string& bytes) {
  InputFile input(files);
  if (const int error = input.Open(file); error != 0) {
    return std::string("cannot be read (") + std::strerror(error) + ")";
  }
  char block[8192];
  for (;;) {
    const long got = input.Read(block, sizeof block);
    // A negative result is the errno with its sign turned, so it is turned back for strerror.
    if (got < 0) return std::string("cannot be read (") + std::strerror(static_cast<int>(-got)) + ")";
    if (got == 0) return "";
    bytes.append(block, static_cast<std::size_t>(got));
    // Checked after each block, so `bytes` never grows more than one block over the limit,
    // whatever size the file turns out to be. A file of exactly 1048576 bytes still passes.
    if (static_cast<long>(bytes.size()) > kMaxExportsFileBytes) {
      return "is over " + std::to_string(kMaxExportsFileBytes / 1024) + " KiB, more than any " +
             kExportsFileName + " holds";
    }
  }
}

// The problem with writing an output at `path`, "" when there is none.
// `taken` are the files already written by this pass: name and what it is.
std::string PathProblem(FileSystem& files, const std::string& path,
                        const std::vector<std::pair<std::string, std::string>>& taken) {
  // The door's own files come first, so a path that is also reached through a link is named for
  // what it would overwrite.
  if (const std::string own = DoorFileAt(files, path); !own.empty()) {
    return Quoted(path) + " is the door's own " + own;
  }
  if (std::string link = UntrustedLink(files, path); !link.empty()) return link + kNotFollowed;
  for (const auto& [other, what] : taken) {
    if (SameFileAs(files, path, other)) return Quoted(path) + " is the same file as the " + what;
  }
  return "";
}

}  // namespace

DialbookIni ReadDialbookIni(FileSystem& files) {
  DialbookIni ini;
  // Looked for at every start and change: in its common spellings only, so
  // that a board without one never reads its directory of listing files.
  ini.file = ResolveCommonSpelling(files, kExportsFileName);
  struct stat info;
  if (const int error = files.Stat(ini.file, info, true); error != 0) {
    // A missing file is no fault: `found` stays false and `fault` empty, and callers go on with no
    // values at all. Any other error means that something may be there, so it is reported.
    if (error != ENOENT) {
      ini.found = true;
      ini.fault = std::string("cannot be read (") + std::strerror(error) + ")";
    }
    return ini;
  }
  ini.found = true;
  // Settled before the file is opened, so a directory or a pipe of this name is reported and not
  // read.
  if (!S_ISREG(info.st_mode)) {
    ini.fault = "is not a regular file";
    return ini;
  }
  std::string bytes;
  ini.fault = ReadSmallFile(files, ini.file, bytes);
  // After a failed read `bytes` may hold the start of the file; it is not parsed, so half a file
  // never counts as settings.
  if (ini.fault.empty()) ini.text = ParseIniText(bytes);
  return ini;
}

ExportsConfig LoadExports(FileSystem& files, const DoorConfig& config) {
  ExportsConfig result;
  const DialbookIni ini = ReadDialbookIni(files);
  if (!ini.fault.empty()) {
    result.problems.push_back(ini.file + ": " + ini.fault +
                              "; no output beside the bulletins is written");
    return result;
  }
  const IniText& text = ini.text;
  Reading reading;
  for (const IniValue& value : text.values) OnValue(reading, value.section, value.key, value.value);
  result.problems = std::move(reading.problems);
  if (text.firstBadLine > 0) {
    // Put in front, so the line that could not be understood is told before problems with single
    // keys, which may follow from it.
    result.problems.insert(result.problems.begin(),
                           std::string(kExportsFileName) + " line " +
                               std::to_string(text.firstBadLine) +
                               ": not a [section], a key = value or a comment");
  }
  result.textUtf8 = reading.encoding == "utf-8" || reading.encoding == "utf8";
  // `encoding` holds the first value given, so utf-8 followed by cp437 would still choose UTF-8
  // without this, against what OnValue's line says.
  if (reading.repeated.count(kEncodingKey) != 0) result.textUtf8 = false;

  // An empty path here clashes with nothing, since SameFileAs is false when either side is empty.
  std::vector<std::pair<std::string, std::string>> taken = {
      {config.fullBulletinPath, "full bulletin"},
      {config.shortBulletinPath, "short bulletin"},
      {config.dropFilePath, "drop file"}};
  for (ExportTarget& target : reading.given) {
    // OnValue has reported this key already, so it is dropped without a second line.
    if (reading.repeated.count(target.key) != 0) continue;
    std::string problem = target.path.empty() ? std::string("no path is given")
                                              : PathProblem(files, target.path, taken);
    if (!problem.empty()) {
      result.problems.push_back(std::string(kExportsFileName) + ": " + target.key + ": " +
                                problem + "; that output is skipped");
      // The same line goes into both lists, so a caller that shows both would show it twice.
      if (problem.ends_with(kNotFollowed)) result.refusedLinks.push_back(result.problems.back());
      continue;
    }
    // Has to come before the move below, which may leave `target` without its path and key.
    taken.emplace_back(target.path, target.key + " output");
    result.outputs.push_back(std::move(target));
  }
  // The lines quote the sysop's keys, sections, values and paths, which go
  // to a terminal: no byte of them may form a control sequence there.
  for (std::string& line : result.problems) line = ShellUtf8(line);
  for (std::string& line : result.refusedLinks) line = ShellUtf8(line);
  return result;
}

namespace {

// The two bulletins as Dbk.cfg names them, with the line that does.
struct ConfiguredBulletin {
  int line;
  const char* what;
  // Refers into the DoorConfig, so an entry must not outlive the config it was made from.
  const std::string& path;
};

std::array<ConfiguredBulletin, 2> ConfiguredBulletins(const DoorConfig& config) {
  return {{{2, "full bulletin", config.fullBulletinPath},
           {3, "short bulletin", config.shortBulletinPath}}};
}

}  // namespace

// Gives at most one line for a bulletin: a door's file first, then the drop file, then a link.
// These are the three grounds of BulletinRefused, and the two must change together, or a bulletin
// is refused with no reason told. An empty path gives no line.
std::vector<std::string> BulletinPathProblems(FileSystem& files, const DoorConfig& config) {
  std::vector<std::string> problems;
  for (const ConfiguredBulletin& bulletin : ConfiguredBulletins(config)) {
    std::string own = DoorFileAt(files, bulletin.path);
    // The board writes the drop file for each visit (or keeps one for every
    // caller): a bulletin over it would end the next visit.
    if (own.empty() && SameFileAs(files, bulletin.path, config.dropFilePath)) own = "drop file";
    if (own.empty() && !bulletin.path.empty()) {
      if (const std::string link = UntrustedLink(files, bulletin.path); !link.empty()) {
        problems.push_back("Dbk.cfg line " + std::to_string(bulletin.line) + ": the " +
                           bulletin.what + " path " + Quoted(bulletin.path) + ": " + link +
                           ", so it is not followed; the " + bulletin.what + " is not written");
        continue;
      }
    }
    if (!own.empty()) {
      problems.push_back("Dbk.cfg line " + std::to_string(bulletin.line) + ": the " +
                         bulletin.what + " path " + Quoted(bulletin.path) +
                         " is the door's own " + own + "; the " + bulletin.what +
                         " is not written");
    }
  }
  for (std::string& line : problems) line = ShellUtf8(line);  // the sysop's paths, as above
  return problems;
}

// Names the first bulletin whose path holds something that cannot be rewritten, "" when there is
// none. A path that cannot be looked up, such as a bulletin not made yet, is passed over here.
std::string UnwritableBulletin(FileSystem& files, const DoorConfig& config) {
  for (const ConfiguredBulletin& bulletin : ConfiguredBulletins(config)) {
    if (bulletin.path.empty() || BulletinRefused(files, config, bulletin.path)) continue;
    struct stat info;
    if (files.Stat(ResolveName(files, bulletin.path), info, true) != 0) continue;
    // A character device passes as well, so a bulletin may be sent to /dev/null.
    if (S_ISREG(info.st_mode) || S_ISCHR(info.st_mode)) continue;
    return "Dbk.cfg line " + std::to_string(bulletin.line) + ": the " + bulletin.what + " " +
           Quoted(bulletin.path) +
           (S_ISDIR(info.st_mode) ? " is a directory" : " is not a regular file") +
           ", so no change can rewrite it; remove it or name another path";
  }
  return "";
}

// Goes further than UnwritableBulletin by asking ProbeReplacement, so it also finds a place where
// the new file could not be written. `end` is filled by the probe and handed to FailureReport for
// the wording.
std::string UncreatableBulletin(FileSystem& files, const DoorConfig& config) {
  for (const ConfiguredBulletin& bulletin : ConfiguredBulletins(config)) {
    if (bulletin.path.empty() || BulletinRefused(files, config, bulletin.path)) continue;
    std::string end;
    const int error = ProbeReplacement(files, bulletin.path, end);
    if (error == 0) continue;
    const std::string where = "Dbk.cfg line " + std::to_string(bulletin.line) + ": the " +
                              bulletin.what + " " + Quoted(bulletin.path);
    if (error == EISDIR || error == kErrorNotAFile) {
      return where + (error == EISDIR ? " is a directory" : " is not a regular file") +
             ", so no change can rewrite it; remove it or name another path";
    }
    return where + " cannot be written where it goes (" + FailureReport(error, end) +
           "), so no change can rewrite it; mend that or name another path";
  }
  return "";
}

// The test for an empty path guards only the link check; the other two already answer no for an
// empty one.
bool BulletinRefused(FileSystem& files, const DoorConfig& config, const std::string& path) {
  return !DoorFileAt(files, path).empty() || SameFileAs(files, path, config.dropFilePath) ||
         (!path.empty() && !UntrustedLink(files, path).empty());
}

}  // namespace dialbook
