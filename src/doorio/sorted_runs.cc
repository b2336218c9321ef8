#include "doorio/sorted_runs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace dialbook {

ScratchFile::~ScratchFile() {
  if (fd_ >= 0) (void)files_.Close(fd_);  // unnamed: closing it is its end
}

namespace {

// A scratch file in `dir`: unnamed from the start, so a killed command
// leaves nothing behind. A descriptor, or -errno.
int OpenScratch(FileSystem& files, const std::string& dir) {
  int fd = files.Open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd == -EOPNOTSUPP || fd == -EISDIR || fd == -EINVAL) {
    // A file system without unnamed files: a name of the door's own,
    // removed as soon as it is open (one a killed command left goes first).
    const std::string name = dir + "/Dialbook.sort-" + std::to_string(getpid());
    (void)files.Unlink(name);  // none there is the usual case
    fd = files.Open(name, O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) (void)files.Unlink(name);  // left, it is only a stray scratch file
  }
  return fd;
}

}  // namespace

int ScratchFile::Append(const void* bytes, std::size_t size) {
  if (fd_ < 0) {
    int fd = OpenScratch(files_, dir_);
    if (fd == -EACCES || fd == -EPERM || fd == -EROFS) {
      // A user who may only read the installation (a command that only
      // reads it): the scratch goes where the system keeps such files.
      const char* tmp = std::getenv("TMPDIR");
      fd = OpenScratch(files_, tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
    }
    if (fd < 0) return -fd;
    fd_ = fd;
  }
  std::string_view rest(static_cast<const char*>(bytes), size);
  while (!rest.empty()) {
    const long put = files_.Write(fd_, rest.data(), rest.size());
    if (put < 0) return static_cast<int>(-put);
    if (put == 0) return EIO;  // never loop on a write that takes nothing
    rest.remove_prefix(static_cast<std::size_t>(put));
  }
  size_ += size;
  return 0;
}

long ScratchFile::ReadAt(void* bytes, std::size_t size, std::size_t offset) {
  return files_.ReadAt(fd_, static_cast<char*>(bytes), size, static_cast<long>(offset));
}

}  // namespace dialbook
