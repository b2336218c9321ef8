#include "doorio/posix/line_check_posix.h"

#include <sys/stat.h>
#include <unistd.h>

namespace dialbook {

std::string NotALine(int fd) {
  // The descriptor, not the name: a link or a /dev/fd path tells nothing.
  struct stat info {};
  if (fstat(fd, &info) != 0) return "not open";
  if (S_ISSOCK(info.st_mode) || isatty(fd) == 1) return "";
  if (S_ISREG(info.st_mode)) return "a regular file";
  if (S_ISDIR(info.st_mode)) return "a directory";
  if (S_ISFIFO(info.st_mode)) return "a pipe";
  if (S_ISCHR(info.st_mode)) return "a device";
  if (S_ISBLK(info.st_mode)) return "a block device";
  return "something else";
}

std::string NotALineReport(const std::string& name, const std::string& what) {
  return "dialbook: --line " + name + ": " + what + ", not a terminal or a socket";
}

}  // namespace dialbook
