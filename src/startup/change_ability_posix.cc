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
int Access(const std::string& path, int mode) {
  if (faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0) return 0;
  return errno == ENOENT ? 0 : errno;
}

std::string Here() {
  std::string here = ".";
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

std::string StoreAbilityProblem() {
  const std::string here = Here();
  if (int error = Access(".", W_OK | X_OK)) {
    return Cannot("the installation directory " + here, "written", error);
  }
  if (int error = Access(ResolveName(kLockFileName), R_OK | W_OK)) {
    return Cannot(here + "/" + kLockFileName, "written", error);
  }
  if (int error = Access(ResolveName(kIndexFileName), R_OK)) {
    return Cannot(here + "/" + kIndexFileName, "read", error);
  }
  return "";
}

std::string ChangeAbilityProblem(const DoorConfig& config) {
  if (std::string problem = StoreAbilityProblem(); !problem.empty()) return problem;
  std::vector<std::pair<std::string, std::string>> written = {
      {"the full bulletin", config.fullBulletinPath},
      {"the short bulletin", config.shortBulletinPath}};
  for (const ExportTarget& output : LoadExports(config).outputs) {
    written.push_back({"the " + output.key + " output", output.path});
  }
  for (const auto& [what, path] : written) {
    if (path.empty()) continue;
    // A device (/dev/null) is written as it is; a link, where it points.
    std::string target = ResolveName(path);
    struct stat info;
    if (stat(target.c_str(), &info) == 0 && S_ISCHR(info.st_mode)) {
      if (int error = Access(target, W_OK)) return Cannot(what + " " + target, "written", error);
      continue;
    }
    if (char* real = realpath(target.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
    const std::string dir = DirectoryOf(target);
    if (int error = Access(dir, W_OK | X_OK)) {
      return Cannot("the directory " + dir + " of " + what, "written", error);
    }
  }
  return UnwritableBulletin(config);
}

}  // namespace dialbook
