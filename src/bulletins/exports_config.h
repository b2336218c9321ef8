// Dialbook.ini, the optional file in the installation that names the outputs
// the door keeps beside the two bulletins ([exports]: ansi_full, ansi_short,
// text_full, text_short, text_encoding, html, json). Without it the door
// writes the two bulletins alone, as it always has.
#pragma once

#include <string>
#include <vector>

#include "doorio/file_system.h"
#include "bulletins/ini_text.h"
#include "doorio/door_context.h"
#include "listings/door_file_names.h"

namespace dialbook {


enum class ExportKind { kAnsiFull, kAnsiShort, kTextFull, kTextShort, kHtml, kJson };

struct ExportTarget {
  ExportKind kind;
  std::string key;   // its key in Dialbook.ini, the output's name in reports
  std::string path;  // as given: relative paths are taken from the installation
};

struct ExportsConfig {
  std::vector<ExportTarget> outputs;  // the ones to write, in the keys' order
  bool textUtf8 = false;              // text_encoding = utf-8
  // One line each: what is wrong in the file, and each output skipped
  // because its path names one of the door's own files (or another output).
  std::vector<std::string> problems;
  // Those of them that refuse a link (UntrustedLink): told at every change
  // too, as a refused bulletin path is.
  std::vector<std::string> refusedLinks;
};

// Dialbook.ini as it stands in the installation directory (the current one).
struct DialbookIni {
  std::string file;   // the spelling found
  bool found = false;
  std::string fault;  // why a file that is there cannot be read, "" when it can
  IniText text;
};
DialbookIni ReadDialbookIni(FileSystem& files);

// The sections beside [exports] that other parts of the door read, each with
// the one-line problem of a key and its value ("" when it is sound; null for
// a section whose own reader tells its problems).
struct IniSection {
  const char* name;  // lower case
  std::string (*Problem)(const std::string& key, const std::string& value);
};
// Defined with the settings they hold.
extern const IniSection kOtherIniSections[];
extern const std::size_t kOtherIniSectionCount;

// Reads Dialbook.ini from the installation directory (the current one) and
// checks each output's path against the door's own files and the two
// bulletins of `config`. A missing file gives no outputs and no problems.
ExportsConfig LoadExports(FileSystem& files, const DoorConfig& config);

// The bulletin paths of Dbk.cfg that name one of the door's own files: one
// line each. Such a bulletin is never written.
std::vector<std::string> BulletinPathProblems(FileSystem& files, const DoorConfig& config);

// A bulletin path that no change could rewrite (a directory, a FIFO): one
// line saying which, "" when both can be written. Checked before a change
// starts, so that the change is not stored and then left unfinished.
std::string UnwritableBulletin(FileSystem& files, const DoorConfig& config);

// A bulletin whose new file cannot be made where it goes (ProbeReplacement:
// a missing directory or one the door may not write, a path through a
// regular file, a circle of links, a directory): one line saying which, ""
// when both can be. Made and removed with the change's journal begun, so
// that a kill in between leaves only what recovery removes.
std::string UncreatableBulletin(FileSystem& files, const DoorConfig& config);

// Whether the bulletin at `path` is refused (see BulletinPathProblems).
bool BulletinRefused(FileSystem& files, const DoorConfig& config, const std::string& path);

}  // namespace dialbook
