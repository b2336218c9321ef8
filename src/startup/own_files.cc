#include "startup/own_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "doorio/file_ops.h"
#include "listings/listing_names.h"
#include "listings/user_index.h"
#include "store/changes/change_journal.h"
#include "store/changes/change_lock.h"

namespace dialbook {
namespace {

constexpr const char* kInstallationFiles[] = {
    "Dbk.cfg",  "Header.Ans", "Header.asc", "Menu.ans", "Menu.asc", "Enter.ans",
    "Enter1.ans", "Cfig.ans", kIndexFileName, kTempIndexFileName, kJournalFileName,
    kLockFileName,
};

struct Place {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const Place&) const = default;
};

bool PlaceOf(const std::string& path, Place& place) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return false;
  place = {info.st_dev, info.st_ino};
  return true;
}

std::string NameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "U" digits "-" digits ".BBS", in any case.
bool IsListingName(const std::string& name) {
  std::size_t at = 0;
  const auto digits = [&] {
    const std::size_t start = at;
    while (at < name.size() && std::isdigit(static_cast<unsigned char>(name[at]))) ++at;
    return at > start;
  };
  if (name.empty() || std::toupper(static_cast<unsigned char>(name[0])) != 'U') return false;
  ++at;
  if (!digits() || at >= name.size() || name[at] != '-') return false;
  ++at;
  return digits() && SameName(name.substr(at), ".BBS");
}

// The same directory entry: the same directory and a name the door matches
// in any case.
bool SameEntry(const std::string& path, const std::string& ownPath) {
  Place dir, ownDir;
  return SameName(NameOf(path), NameOf(ownPath)) && PlaceOf(DirectoryOf(path), dir) &&
         PlaceOf(DirectoryOf(ownPath), ownDir) && dir == ownDir;
}

}  // namespace

std::string OwnFileAt(const std::string& path, const DoorConfig& config) {
  Place target;
  const bool exists = PlaceOf(path, target);
  std::vector<std::string> own(std::begin(kInstallationFiles), std::end(kInstallationFiles));
  own.push_back(config.fullBulletinPath);
  own.push_back(config.shortBulletinPath);
  for (const std::string& name : own) {
    if (name.empty()) continue;
    Place place;
    if (exists && PlaceOf(ResolveName(name), place) && place == target) return name;
    if (SameEntry(path, name)) return name;
  }
  // The listings: a name of their kind in the installation, or any of them
  // that the path reaches.
  if (SameEntry(path, "./" + NameOf(path)) &&
      (IsListingName(NameOf(path)) || !ListingStagedAs(NameOf(path)).empty())) {
    return NameOf(path);
  }
  if (!exists) return "";
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir("."), closedir);
  if (!dir) return "";
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    Place place;
    if (IsListingName(name) && PlaceOf(name, place) && place == target) {
      return name;
    }
  }
  return "";
}

}  // namespace dialbook
