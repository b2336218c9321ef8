/*
 * Runs the installation check as another user, in a child process, so that the parent keeps its
 * own rights. The child's exit code becomes the result.
 */
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "doorio/program_end.h"
#include "doorio/text_out.h"
#include "startup/installation_check.h"

namespace dialbook {

int CheckInstallationAs(Environment& environment, const DoorOptions& options, TextOut& out) {
  const std::string& name = options.checkAs;
  if (geteuid() != 0) {
    TextOut(environment.Files(), 2)
        << "dialbook: --check --as " << name << ": only root can check as another user\n";
    return kExitUsage;
  }
  const passwd* user = getpwnam(name.c_str());
  if (user == nullptr) {
    TextOut(environment.Files(), 2) << "dialbook: --check --as " << name << ": no such user\n";
    return kExitUsage;
  }
  // Copied now, because a later user lookup may overwrite the record.
  const uid_t uid = user->pw_uid;
  const gid_t gid = user->pw_gid;
  // Text still in the buffer would be copied by fork and printed twice.
  out.flush();
  const pid_t child = fork();
  if (child < 0) {
    out << "--check --as " << name << ": cannot start the check (" << std::strerror(errno)
        << ")\n";
    return 1;
  }
  if (child == 0) {
    // The user id goes last: once root is given up, the groups can no longer be changed.
    if (initgroups(name.c_str(), gid) != 0 || setgid(gid) != 0 || setuid(uid) != 0) {
      out << "--check --as " << name << ": cannot become the user (" << std::strerror(errno)
          << ")\n";
      out.flush();
      _exit(1);
    }
    out << "note: checked as user " << name << "\n";
    DoorOptions as = options;
    as.checkAs.clear();
    const int code = CheckInstallation(environment, as, out);
    out.flush();
    // Leaves without running the exit handlers inherited from the parent.
    _exit(code);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal has no exit code and counts as 1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace dialbook
