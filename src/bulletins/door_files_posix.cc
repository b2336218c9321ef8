#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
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

bool IsInstallation(const std::string& dir) {
  struct stat here, there;
  return stat(".", &here) == 0 && stat(dir.c_str(), &there) == 0 && Same(here, there);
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
std::string DoorFileLinkedTo(const struct stat& target) {
  DIR* listing = opendir(".");
  if (listing == nullptr) return "";
  std::string found;
  while (const dirent* entry = readdir(listing)) {
    if (entry->d_ino != target.st_ino) continue;
    const std::string name = DoorFileNamed(entry->d_name);
    struct stat info;
    if (!name.empty() && stat(entry->d_name, &info) == 0 && Same(info, target)) {
      found = name;
      break;
    }
  }
  closedir(listing);
  return found;
}

}  // namespace

std::string DoorFileAt(const std::string& path) {
  if (path.empty()) return "";
  const std::string target = ResolveName(path);
  struct stat info;
  if (stat(target.c_str(), &info) != 0) {
    // Not there yet: it would become a door's file only by its name here.
    return IsInstallation(DirectoryOf(target)) ? DoorFileNamed(BaseOf(target)) : "";
  }
  // Where the path ends up after its links; a file with one name is a
  // door's file only by that name in the installation.
  if (char* real = realpath(target.c_str(), nullptr)) {
    const std::string resolved(real);
    std::free(real);
    if (IsInstallation(DirectoryOf(resolved))) {
      if (std::string name = DoorFileNamed(BaseOf(resolved)); !name.empty()) return name;
    }
  }
  if (S_ISREG(info.st_mode) && info.st_nlink > 1) return DoorFileLinkedTo(info);
  return "";
}

bool SameFileAs(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  const std::string first = ResolveName(a);
  const std::string second = ResolveName(b);
  struct stat one, two;
  const bool oneThere = stat(first.c_str(), &one) == 0;
  const bool twoThere = stat(second.c_str(), &two) == 0;
  if (oneThere || twoThere) return oneThere && twoThere && Same(one, two);
  // Neither exists: the same name in the same directory.
  return SameName(BaseOf(first), BaseOf(second)) &&
         stat(DirectoryOf(first).c_str(), &one) == 0 &&
         stat(DirectoryOf(second).c_str(), &two) == 0 && Same(one, two);
}

}  // namespace dialbook
