/*
 * Sorts a descriptor by asking the kernel what it is open on, and words the refusal. Both checks
 * answer with an empty string for no objection, and neither reads from, writes to or closes the
 * descriptor.
 */
#include "doorio/posix/line_check_posix.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

std::string NotACallersSocket(int fd) {
  int type = 0;
  socklen_t size = sizeof type;
  // A terminal leaves here with no objection, so this check alone does not prove that `fd` is a
  // line; NotALine covers that.
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0) return "";  // no socket
  if (type == SOCK_DGRAM) return "a datagram socket";
  if (type != SOCK_STREAM) return "a socket of packets, not a stream";
  int listening = 0;
  // getsockopt overwrote the size in the call before.
  size = sizeof listening;
  if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening != 0) {
    return "a listening socket";
  }
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  // Only ENOTCONN refuses the socket; another failure leaves it accepted.
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 && errno == ENOTCONN) {
    return "a socket connected to nothing";
  }
  return "";
}

std::string NotALineReport(const std::string& name, const std::string& what) {
  return "dialbook: --line " + name + ": " + what + ", not a terminal or a socket";
}

}  // namespace dialbook
