#include "startup/own_files.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "doorio/file_ops.h"
#include "listings/door_file_names.h"
#include "listings/listing_names.h"

namespace dialbook {
namespace {

// An inode number is unique only within its file system, so both fields are compared.
struct Place {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const Place&) const = default;
};

bool PlaceOf(FileSystem& files, const std::string& path, Place& place) {
  struct stat info {};
  if (files.Stat(path, info, true) != 0) return false;
  place = {info.st_dev, info.st_ino};
  return true;
}

std::string NameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The same directory entry: the same directory and a name the door matches
// in any case.
bool SameEntry(FileSystem& files, const std::string& path, const std::string& ownPath) {
  Place dir, ownDir;
  return SameName(NameOf(path), NameOf(ownPath)) && PlaceOf(files, DirectoryOf(path), dir) &&
         PlaceOf(files, DirectoryOf(ownPath), ownDir) && dir == ownDir;
}

}  // namespace

std::string OwnFileAt(FileSystem& files, const std::string& path, const DoorConfig& config) {
  Place target;
  const bool exists = PlaceOf(files, path, target);
  std::vector<std::string> own(std::begin(kDoorFileNames), std::end(kDoorFileNames));
  own.push_back(config.fullBulletinPath);
  own.push_back(config.shortBulletinPath);
  for (const std::string& name : own) {
    if (name.empty()) continue;
    Place place;
    if (exists && PlaceOf(files, ResolveName(files, name), place) && place == target) return name;
    if (SameEntry(files, path, name)) return name;
  }
  // The listings: a name of their kind in the installation, or any of them
  // that the path reaches.
  if (SameEntry(files, path, "./" + NameOf(path)) &&
      (LooksLikeListingFileName(NameOf(path)) || !ListingStagedAs(NameOf(path)).empty())) {
    return NameOf(path);
  }
  if (!exists) return "";
  std::string found;
  (void)files.EachInDirectory(".", [&](const std::string& name) {
    Place place;
    if (LooksLikeListingFileName(name) && PlaceOf(files, name, place) && place == target) {
      found = name;
      return false;
    }
    return true;
  });  // an unreadable directory names none
  return found;
}

}  // namespace dialbook
