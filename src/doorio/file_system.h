// The file-call seam: every call the door makes on its files (open, read,
// write, flush, rename, erase, look-ups and the change lock) goes through one
// FileSystem. The real one is the POSIX calls; tests put in layers over it
// that record the calls or make chosen ones fail, as a real disk can.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

namespace dialbook {

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // open(2): a descriptor, or -errno. `mode` as open's (the umask applies).
  virtual int Open(const std::string& path, int flags, unsigned mode) = 0;
  // Bytes read or written (a short count is allowed), or -errno. EINTR is
  // retried below the seam.
  virtual long Read(int fd, char* buffer, unsigned long size) = 0;
  virtual long Write(int fd, const char* bytes, unsigned long size) = 0;
  // pread(2): bytes read from `offset` on (0 at the end), or -errno; the
  // descriptor's own position stays.
  virtual long ReadAt(int fd, char* buffer, unsigned long size, long offset) = 0;
  // copy_file_range(2): up to `size` bytes of `from` at `offset` written to
  // `to` at its position, in the kernel. Bytes copied (0 at the end of
  // `from`), or -errno: EXDEV, EINVAL, ENOSYS or EOPNOTSUPP where the two
  // files cannot be copied so (the caller then reads and writes them).
  virtual long CopyRange(int from, long offset, int to, unsigned long size) = 0;
  // fdatasync(2): the file's data (and size) are on the disk. 0 or errno.
  virtual int Sync(int fd) = 0;
  // fsync(2) of a directory: the names created, renamed and removed in it
  // are on the disk. 0 or errno.
  virtual int SyncDirectory(const std::string& dir) = 0;
  // syncfs(2) of the file system that holds `dir`: the data of every file
  // written on it and every name created, renamed and removed there are on
  // the disk. One flush for a batch of new files. 0 or errno.
  virtual int SyncFileSystem(const std::string& dir) = 0;
  virtual int Close(int fd) = 0;
  // ftruncate(2). 0 or errno.
  virtual int Truncate(int fd, long size) = 0;
  virtual int Fchmod(int fd, unsigned mode) = 0;
  // rename(2) and unlink(2). 0 or errno.
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  virtual int Unlink(const std::string& path) = 0;
  // stat(2) when `follow`, lstat(2) otherwise; fstat(2). 0 or errno.
  virtual int Stat(const std::string& path, struct stat& info, bool follow) = 0;
  virtual int Fstat(int fd, struct stat& info) = 0;
  // readlink(2): the link's text in `target`. 0 or errno.
  virtual int ReadLink(const std::string& path, std::string& target) = 0;
  // mkdir(2), `mode` as mkdir's (the umask applies). 0 or errno.
  virtual int MakeDirectory(const std::string& path, unsigned mode) = 0;
  // realpath(3): `path` with every link, "." and ".." taken out, in
  // `resolved`. 0 or errno.
  virtual int RealPath(const std::string& path, std::string& resolved) = 0;
  // faccessat(2) for the effective user: whether the door may do to `path`
  // what `mode` (R_OK, W_OK, X_OK, F_OK) names. 0 or errno.
  virtual int Access(const std::string& path, int mode) = 0;
  // The names in a directory, "." and ".." left out, handed to `each` one
  // at a time until it returns false, so that a directory of any size costs
  // one name's room. 0 or errno.
  virtual int EachInDirectory(const std::string& dir,
                              const std::function<bool(const std::string& name)>& each) = 0;
  // All of them at once, for a caller that keeps them. 0 or errno.
  int ListDirectory(const std::string& dir, std::vector<std::string>& names) {
    return EachInDirectory(dir, [&names](const std::string& name) {
      names.push_back(name);
      return true;
    });
  }
  // flock(2) exclusive; `wait` false gives EWOULDBLOCK when another holds it,
  // `wait` true blocks until it is held or a signal comes (EINTR).
  virtual int Lock(int fd, bool wait) = 0;
  // The same, shared: held beside other shared holders, never beside an
  // exclusive one (a reader that no change may run under).
  virtual int LockShared(int fd, bool wait) = 0;
};

// The real POSIX calls.
FileSystem& PosixFiles();

// Opens `path` through `files` into `fd`: 0, or the errno with `fd` at -1.
inline int OpenInto(FileSystem& files, int& fd, const std::string& path, int flags,
                    unsigned mode) {
  fd = files.Open(path, flags, mode);
  if (fd >= 0) return 0;
  const int error = -fd;
  fd = -1;
  return error;
}

// A layer that passes every call to the one below; layers override the calls
// they watch.
class FileSystemLayer : public FileSystem {
 public:
  explicit FileSystemLayer(FileSystem& below) : below_(below) {}
  int Open(const std::string& path, int flags, unsigned mode) override {
    return below_.Open(path, flags, mode);
  }
  long Read(int fd, char* buffer, unsigned long size) override {
    return below_.Read(fd, buffer, size);
  }
  long Write(int fd, const char* bytes, unsigned long size) override {
    return below_.Write(fd, bytes, size);
  }
  long ReadAt(int fd, char* buffer, unsigned long size, long offset) override {
    return below_.ReadAt(fd, buffer, size, offset);
  }
  long CopyRange(int from, long offset, int to, unsigned long size) override {
    return below_.CopyRange(from, offset, to, size);
  }
  int Sync(int fd) override { return below_.Sync(fd); }
  int SyncDirectory(const std::string& dir) override { return below_.SyncDirectory(dir); }
  int SyncFileSystem(const std::string& dir) override { return below_.SyncFileSystem(dir); }
  int Close(int fd) override { return below_.Close(fd); }
  int Truncate(int fd, long size) override { return below_.Truncate(fd, size); }
  int Fchmod(int fd, unsigned mode) override { return below_.Fchmod(fd, mode); }
  int Rename(const std::string& from, const std::string& to) override {
    return below_.Rename(from, to);
  }
  int Unlink(const std::string& path) override { return below_.Unlink(path); }
  int Stat(const std::string& path, struct stat& info, bool follow) override {
    return below_.Stat(path, info, follow);
  }
  int Fstat(int fd, struct stat& info) override { return below_.Fstat(fd, info); }
  int ReadLink(const std::string& path, std::string& target) override {
    return below_.ReadLink(path, target);
  }
  int MakeDirectory(const std::string& path, unsigned mode) override {
    return below_.MakeDirectory(path, mode);
  }
  int RealPath(const std::string& path, std::string& resolved) override {
    return below_.RealPath(path, resolved);
  }
  int Access(const std::string& path, int mode) override { return below_.Access(path, mode); }
  int EachInDirectory(const std::string& dir,
                      const std::function<bool(const std::string& name)>& each) override {
    return below_.EachInDirectory(dir, each);
  }
  int Lock(int fd, bool wait) override { return below_.Lock(fd, wait); }
  int LockShared(int fd, bool wait) override { return below_.LockShared(fd, wait); }

 protected:
  FileSystem& below_;
};

}  // namespace dialbook
