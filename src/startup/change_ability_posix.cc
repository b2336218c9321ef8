/*
 * Finds the first thing that would stop this user from changing the list and words it as one line,
 * or gives an empty string. The installation is checked first, then the place of each bulletin and
 * output, and the first failure ends the search. Permissions are only asked about here; no file is
 * opened or written.
 */
#include "startup/change_ability.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bulletins/exports_config.h"
#include "doorio/file_ops.h"
#include "listings/user_index.h"
#include "store/changes/change_lock.h"

namespace dialbook {
namespace {

std::string Cannot(const std::string& what, const char* verb, int error) {
  return what + " cannot be " + verb + " by user " + DoorUserName() + " (" +
         std::strerror(error) + ")";
}

// The effective user's access, as the change would meet it. A file that is
// not there yet is no problem: the change creates it in a directory checked
// first.
int Access(FileSystem& files, const std::string& path, int mode) {
  const int error = files.Access(path, mode);
  return error == ENOENT ? 0 : error;
}

// Only for the messages; the checks themselves use relative names. Falls back to "." when the
// directory cannot be told.
std::string Here() {
  std::string here = ".";
  // Given no buffer, getcwd allocates one, which has to be freed here.
  if (char* cwd = getcwd(nullptr, 0)) {
    here = cwd;
    std::free(cwd);
  }
  return here;
}

}  // namespace

std::string DoorUserName() {
  if (const passwd* user = getpwuid(geteuid())) return user->pw_name;
  return "uid " + std::to_string(geteuid());
}

std::string StoreAbilityProblem(FileSystem& files) {
  const std::string here = Here();
  // Creating or renaming a file needs write and search permission on its directory, not on the
  // file.
  if (int error = Access(files, ".", W_OK | X_OK)) {
    return Cannot("the installation directory " + here, "written", error);
  }
  if (int error = Access(files, ResolveName(files, kLockFileName), R_OK | W_OK)) {
    return Cannot(here + "/" + kLockFileName, "written", error);
  }
  if (int error = Access(files, ResolveName(files, kIndexFileName), R_OK)) {
    return Cannot(here + "/" + kIndexFileName, "read", error);
  }
  return "";
}

std::string ChangeAbilityProblem(FileSystem& files, const DoorConfig& config) {
  if (std::string problem = StoreAbilityProblem(files); !problem.empty()) return problem;
  std::vector<std::pair<std::string, std::string>> written = {
      {"the full bulletin", config.fullBulletinPath},
      {"the short bulletin", config.shortBulletinPath}};
  for (const ExportTarget& output : LoadExports(files, config).outputs) {
    written.push_back({"the " + output.key + " output", output.path});
  }
  for (const auto& [what, path] : written) {
    // An output without a path has nothing to check.
    if (path.empty()) continue;
    // A device (/dev/null) is written as it is; a link, where it points.
    std::string target = ResolveName(files, path);
    struct stat info;
    if (files.Stat(target, info, true) == 0 && S_ISCHR(info.st_mode)) {
      if (int error = Access(files, target, W_OK)) {
        return Cannot(what + " " + target, "written", error);
      }
      continue;
    }
    // If the path cannot be resolved, as when the file does not exist yet, the name found so far
    // is kept.
    if (std::string real; files.RealPath(target, real) == 0) target = real;
    const std::string dir = DirectoryOf(target);
    if (int error = Access(files, dir, W_OK | X_OK)) {
      return Cannot("the directory " + dir + " of " + what, "written", error);
    }
  }
  return UnwritableBulletin(files, config);
}

}  // namespace dialbook
