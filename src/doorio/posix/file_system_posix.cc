// The real file calls behind the seam.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "doorio/file_system.h"

namespace dialbook {
namespace {

// Two result conventions run through this class. Open, Read, Write, ReadAt and CopyRange return a
// descriptor or byte count, or the errno negated, so a missing file opens as -ENOENT; the rest
// return 0 or the errno as a positive number. The first five also start again on EINTR, since the
// end-signal handlers are installed without SA_RESTART. It keeps no state of its own.
class Posix final : public FileSystem {
 public:
  int Open(const std::string& path, int flags, unsigned mode) override {
    for (;;) {
      const int fd = open(path.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode));
      if (fd >= 0) return fd;
      if (errno != EINTR) return -errno;
    }
  }
  long Read(int fd, char* buffer, unsigned long size) override {
    for (;;) {
      const ssize_t got = read(fd, buffer, size);
      if (got >= 0) return got;
      if (errno != EINTR) return -errno;
    }
  }
  // May write fewer bytes than asked and returns that count; sending the rest is left to the
  // caller.
  long Write(int fd, const char* bytes, unsigned long size) override {
    for (;;) {
      const ssize_t put = write(fd, bytes, size);
      if (put >= 0) return put;
      if (errno != EINTR) return -errno;
    }
  }
  long ReadAt(int fd, char* buffer, unsigned long size, long offset) override {
    for (;;) {
      const ssize_t got = pread(fd, buffer, size, static_cast<off_t>(offset));
      if (got >= 0) return got;
      if (errno != EINTR) return -errno;
    }
  }
  long CopyRange(int from, long offset, int to, unsigned long size) override {
    // The kernel advances this local copy, so the read position of `from` stays put, while the
    // null offset for `to` writes at its current position and moves it.
    loff_t at = static_cast<loff_t>(offset);
    for (;;) {
      const ssize_t put = copy_file_range(from, &at, to, nullptr, size, 0);
      if (put >= 0) return put;
      if (errno != EINTR) return -errno;
    }
  }
  // fdatasync also flushes a changed file size, but may leave out metadata such as timestamps.
  int Sync(int fd) override { return fdatasync(fd) == 0 ? 0 : errno; }
  // Makes the directory's entries durable, which syncing a file does not do for its name after a
  // create or rename.
  int SyncDirectory(const std::string& dir) override {
    const int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    // The errno is kept before close can overwrite it.
    const int error = fsync(fd) == 0 ? 0 : errno;
    close(fd);
    return error;
  }
  int SyncFileSystem(const std::string& dir) override {
    const int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int error = syncfs(fd) == 0 ? 0 : errno;
    close(fd);
    return error;
  }
  // Linux has already released the descriptor when close reports EINTR, so a second try could
  // close one that was just opened under the same number.
  int Close(int fd) override { return close(fd) == 0 || errno == EINTR ? 0 : errno; }
  int Truncate(int fd, long size) override {
    return ftruncate(fd, static_cast<off_t>(size)) == 0 ? 0 : errno;
  }
  int Fchmod(int fd, unsigned mode) override {
    return fchmod(fd, static_cast<mode_t>(mode)) == 0 ? 0 : errno;
  }
  int Rename(const std::string& from, const std::string& to) override {
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }
  int Unlink(const std::string& path) override {
    return unlink(path.c_str()) == 0 ? 0 : errno;
  }
  int Stat(const std::string& path, struct stat& info, bool follow) override {
    const int result = follow ? stat(path.c_str(), &info) : lstat(path.c_str(), &info);
    return result == 0 ? 0 : errno;
  }
  int Fstat(int fd, struct stat& info) override { return fstat(fd, &info) == 0 ? 0 : errno; }
  int ReadLink(const std::string& path, std::string& target) override {
    char text[4096];
    const ssize_t size = readlink(path.c_str(), text, sizeof text);
    if (size < 0) return errno;
    // readlink cuts a long target without an error, so a full buffer may be a cut one: 4095 bytes
    // are accepted, 4096 refused.
    if (static_cast<std::size_t>(size) == sizeof text) return ENAMETOOLONG;
    target.assign(text, static_cast<std::size_t>(size));
    return 0;
  }
  int MakeDirectory(const std::string& path, unsigned mode) override {
    return mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0 ? 0 : errno;
  }
  int RealPath(const std::string& path, std::string& resolved) override {
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) return errno;
    resolved = real;
    std::free(real);
    return 0;
  }
  int Access(const std::string& path, int mode) override {
    // AT_EACCESS checks with the effective ids, as open does, instead of the real ones.
    return faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0 ? 0 : errno;
  }
  int EachInDirectory(const std::string& dir,
                      const std::function<bool(const std::string& name)>& each) override {
    DIR* listing = opendir(dir.empty() ? "." : dir.c_str());
    if (listing == nullptr) return errno;
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // them apart.
    errno = 0;
    std::string name;
    while (const dirent* entry = readdir(listing)) {
      name = entry->d_name;
      if (name != "." && name != ".." && !each(name)) {
        // A callback that stops the listing early counts as success, whatever errno it left.
        errno = 0;
        break;
      }
      errno = 0;  // what the call above left is not readdir's
    }
    const int error = errno;
    closedir(listing);
    return error;
  }
  // Without `wait`, a lock held elsewhere returns EWOULDBLOCK at once. A wait broken by a signal
  // returns EINTR and is not resumed here.
  int Lock(int fd, bool wait) override {
    return flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0 ? 0 : errno;
  }
  int LockShared(int fd, bool wait) override {
    return flock(fd, LOCK_SH | (wait ? 0 : LOCK_NB)) == 0 ? 0 : errno;
  }
};

}  // namespace

FileSystem& PosixFiles() {
  static Posix files;
  return files;
}

}  // namespace dialbook
