// A test layer that records every changing file call the door makes, with
// the bytes written, so that a test can build each state a power cut could
// leave. Files are told apart as inodes: a rename moves an inode to a new
// name, and writes, flushes and truncations go to the inode open on the
// descriptor. Paths are kept as the door gave them, relative to the
// directory the recording began in.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "doorio/file_system.h"

namespace dialbook {

struct RecordedCall {
  enum Kind { kCreate, kWrite, kTruncate, kSync, kSyncDirectory, kSyncFileSystem, kRename, kUnlink };
  Kind kind;
  std::string path;  // the name created, renamed from or removed; the directory or file
                     // system flushed
  std::string to;    // the name renamed to
  int inode = -1;    // the file written, truncated, flushed, created or renamed
  long offset = 0;   // where a write begins; the size a truncation leaves
  std::string bytes;
};

class RecordingFiles : public FileSystemLayer {
 public:
  // Takes every regular file under the current directory as it stands.
  explicit RecordingFiles(FileSystem& below);

  struct InitialFile {
    std::string name;
    int inode;
    std::string bytes;
  };
  std::vector<InitialFile> initial;
  std::vector<RecordedCall> calls;

  int Open(const std::string& path, int flags, unsigned mode) override;
  long Write(int fd, const char* bytes, unsigned long size) override;
  // Recorded as the write of the bytes copied.
  long CopyRange(int from, long offset, int to, unsigned long size) override;
  int Truncate(int fd, long size) override;
  int Sync(int fd) override;
  int SyncDirectory(const std::string& dir) override;
  int SyncFileSystem(const std::string& dir) override;
  int Close(int fd) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Unlink(const std::string& path) override;

 private:
  struct OpenFile {
    int inode;
    long position;
    bool append;
  };
  std::map<std::string, int> names_;  // the names as they stand now
  std::map<int, long> sizes_;
  std::map<int, OpenFile> open_;
  int nextInode_ = 1;
};

// The directory a recorded path is in ("." for a bare name), as
// kSyncDirectory names it.
std::string RecordedDirectory(const std::string& path);

}  // namespace dialbook
