/*
 * Logs the changes made through it, in order, beside a snapshot of the regular files found under
 * the current directory at construction. A call goes below first and is logged only if it
 * succeeded. Files are known by invented inode numbers: names_ leads from name to inode, open_
 * from descriptor to inode and position, and sizes_ from inode to length, so writes stay tied to
 * their file when it is renamed.
 */
#include "doorio/testing/recording_files.h"

#include <fcntl.h>

#include <filesystem>

#include "doorio/testing/temp_dir.h"

namespace dialbook {
namespace {

// Makes spellings of one path share a key in names_: "./a/b/" becomes "a/b" and "./" becomes ".".
// Inner "./" and ".." parts stay as they are.
std::string Normal(std::string path) {
  while (path.starts_with("./")) path.erase(0, 2);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path.empty() ? "." : path;
}

}  // namespace

std::string RecordedDirectory(const std::string& path) {
  const std::string normal = Normal(path);
  const auto slash = normal.rfind('/');
  return slash == std::string::npos ? "." : normal.substr(0, slash);
}

RecordingFiles::RecordingFiles(FileSystem& below) : FileSystemLayer(below) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) {
    // is_regular_file() follows links, so a link to a file needs the second test to be left out.
    if (!entry.is_regular_file() || entry.is_symlink()) continue;
    const std::string name = Normal(entry.path().string());
    const int inode = nextInode_++;
    names_[name] = inode;
    initial.push_back({name, inode, ReadFile(name)});
    sizes_[inode] = static_cast<long>(initial.back().bytes.size());
  }
}

int RecordingFiles::Open(const std::string& path, int flags, unsigned mode) {
  const std::string name = Normal(path);
  const bool writes = (flags & O_ACCMODE) != O_RDONLY;
  const bool existed = names_.count(name) != 0;
  const int fd = below_.Open(path, flags, mode);
  // A read-only descriptor never enters open_, so a later sync on it is not logged.
  if (fd < 0 || !writes) return fd;
  int inode;
  if (!existed) {
    inode = nextInode_++;
    names_[name] = inode;
    sizes_[inode] = 0;
    calls.push_back({RecordedCall::kCreate, name, "", inode, 0, ""});
  } else {
    inode = names_[name];
    if ((flags & O_TRUNC) != 0) {
      sizes_[inode] = 0;
      calls.push_back({RecordedCall::kTruncate, name, "", inode, 0, ""});
    }
  }
  open_[fd] = {inode, 0, (flags & O_APPEND) != 0};
  return fd;
}

long RecordingFiles::Write(int fd, const char* bytes, unsigned long size) {
  const long put = below_.Write(fd, bytes, size);
  const auto file = open_.find(fd);
  if (put <= 0 || file == open_.end()) return put;
  OpenFile& open = file->second;
  // An append lands at the end whatever the position. On a 10-byte file, a 4-byte append is logged
  // at 10 and makes the size 14; a plain write at 0 leaves it 10, hence the max below.
  const long at = open.append ? sizes_[open.inode] : open.position;
  calls.push_back({RecordedCall::kWrite, "", "", open.inode, at,
                   std::string(bytes, static_cast<std::size_t>(put))});
  open.position = at + put;
  sizes_[open.inode] = std::max(sizes_[open.inode], open.position);
  return put;
}

// Done as a read and this class's own Write(), so that the copied bytes reach the log. A short
// read gives a short copy, and the count returned says so.
long RecordingFiles::CopyRange(int from, long offset, int to, unsigned long size) {
  std::string bytes(size, '\0');
  const long got = below_.ReadAt(from, bytes.data(), size, offset);
  if (got <= 0) return got;
  return Write(to, bytes.data(), static_cast<unsigned long>(got));
}

int RecordingFiles::Truncate(int fd, long size) {
  const int error = below_.Truncate(fd, size);
  const auto file = open_.find(fd);
  if (error == 0 && file != open_.end()) {
    // The descriptor's position stays, as with ftruncate(2): the next plain write may begin past
    // the new end.
    sizes_[file->second.inode] = size;
    calls.push_back({RecordedCall::kTruncate, "", "", file->second.inode, size, ""});
  }
  return error;
}

int RecordingFiles::Sync(int fd) {
  const int error = below_.Sync(fd);
  const auto file = open_.find(fd);
  if (error == 0 && file != open_.end()) {
    calls.push_back({RecordedCall::kSync, "", "", file->second.inode, 0, ""});
  }
  return error;
}

int RecordingFiles::SyncDirectory(const std::string& dir) {
  const int error = below_.SyncDirectory(dir);
  if (error == 0) calls.push_back({RecordedCall::kSyncDirectory, Normal(dir), "", -1, 0, ""});
  return error;
}

int RecordingFiles::SyncFileSystem(const std::string& dir) {
  const int error = below_.SyncFileSystem(dir);
  if (error == 0) calls.push_back({RecordedCall::kSyncFileSystem, Normal(dir), "", -1, 0, ""});
  return error;
}

int RecordingFiles::Close(int fd) {
  // Only the descriptor is forgotten; name and size stay, so a reopened file gets the same inode.
  open_.erase(fd);
  return below_.Close(fd);
}

int RecordingFiles::Rename(const std::string& from, const std::string& to) {
  const int error = below_.Rename(from, to);
  const auto source = names_.find(Normal(from));
  if (error == 0 && source != names_.end()) {
    const int inode = source->second;
    // Erased before the new name is set, so renaming a file to itself keeps its entry. A replaced
    // target loses its name, but descriptors open on it still log under its old inode.
    names_.erase(source);
    names_[Normal(to)] = inode;
    calls.push_back({RecordedCall::kRename, Normal(from), Normal(to), inode, 0, ""});
  }
  return error;
}

int RecordingFiles::Unlink(const std::string& path) {
  const int error = below_.Unlink(path);
  if (error == 0) {
    names_.erase(Normal(path));
    calls.push_back({RecordedCall::kUnlink, Normal(path), "", -1, 0, ""});
  }
  return error;
}

}  // namespace dialbook
