#include <sys/stat.h>

#include <string_view>

#include "bulletins/door_files.h"
#include "doorio/file_ops.h"
#include "listings/door_file_names.h"
#include "listings/listing_names.h"

namespace dialbook {
namespace {

std::string BaseOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool Same(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool IsInstallation(FileSystem& files, const std::string& dir) {
  struct stat here, there;
  return files.Stat(".", here, true) == 0 && files.Stat(dir, there, true) == 0 &&
         Same(here, there);
}

// A door's file by its name in the installation directory.
std::string DoorFileNamed(std::string_view base) {
  for (const char* name : kDoorFileNames) {
    if (SameName(base, name)) return name;
  }
  if (LooksLikeListingFileName(base)) return "listing file " + std::string(base);
  // A listing on its way to its name: taking one for a bulletin would let a
  // change rename it over a listing.
  if (!ListingStagedAs(base).empty()) return "staged listing file " + std::string(base);
  return "";
}

// The door's file in the installation that is the same file as `target`
// under another name: one directory read, only for a file with a second name.
std::string DoorFileLinkedTo(FileSystem& files, const struct stat& target) {
  std::string found;
  (void)files.EachInDirectory(".", [&](const std::string& entry) {
    const std::string name = DoorFileNamed(entry);
    struct stat info;
    if (name.empty() || files.Stat(entry, info, true) != 0 || !Same(info, target)) return true;
    found = name;
    return false;
  });  // an unreadable directory names none
  return found;
}

}  // namespace

std::string DoorFileAt(FileSystem& files, const std::string& path) {
  if (path.empty()) return "";
  const std::string target = ResolveName(files, path);
  struct stat info;
  if (files.Stat(target, info, true) != 0) {
    // Not there yet: it would become a door's file only by its name here.
    return IsInstallation(files, DirectoryOf(target)) ? DoorFileNamed(BaseOf(target)) : "";
  }
  // Where the path ends up after its links; a file with one name is a
  // door's file only by that name in the installation.
  if (std::string resolved; files.RealPath(target, resolved) == 0) {
    if (IsInstallation(files, DirectoryOf(resolved))) {
      if (std::string name = DoorFileNamed(BaseOf(resolved)); !name.empty()) return name;
    }
  }
  if (S_ISREG(info.st_mode) && info.st_nlink > 1) return DoorFileLinkedTo(files, info);
  return "";
}

bool SameFileAs(FileSystem& files, const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  const std::string first = ResolveName(files, a);
  const std::string second = ResolveName(files, b);
  struct stat one, two;
  const bool oneThere = files.Stat(first, one, true) == 0;
  const bool twoThere = files.Stat(second, two, true) == 0;
  if (oneThere || twoThere) return oneThere && twoThere && Same(one, two);
  // Neither exists: the same name in the same directory.
  return SameName(BaseOf(first), BaseOf(second)) &&
         files.Stat(DirectoryOf(first), one, true) == 0 &&
         files.Stat(DirectoryOf(second), two, true) == 0 && Same(one, two);
}

}  // namespace dialbook
