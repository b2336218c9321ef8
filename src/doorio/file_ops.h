// The door's file calls: a small module over the file-call seam. Names are
// found case-insensitively, only regular files are read, and new files are
// written beside their target and put in place in one step.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "doorio/file_system.h"

namespace dialbook {

// The error of a read of something that is not a regular file (a FIFO, a
// device, a socket): reported as the failure of that file, never waited on.
inline constexpr int kErrorNotAFile = EMEDIUMTYPE;

// Two file names the door takes for one: equal but for ASCII case.
bool SameName(std::string_view a, std::string_view b);
// `text` with its ASCII letters in upper case: a name as SameName compares it.
std::string Upper(std::string text);
// `text` with its ASCII letters in lower case: the door's settings and keys
// are read case-blind this way.
std::string Lower(std::string_view text);

// The name of an existing file whose last component matches `path` in ASCII
// case; `path` itself when it exists exactly or when no variant exists.
std::string ResolveName(FileSystem& files, const std::string& path);
// The same without reading the directory: the exact name, then the common
// spellings ("DIALBOOK.INI", "dialbook.ini", "Dialbook.Ini", ...). For an
// optional file looked for at every start, whose absence would otherwise
// cost a reading of a directory of tens of thousands of listing files.
std::string ResolveCommonSpelling(FileSystem& files, const std::string& path);

// Every file there that `path` names in some case, among the exact name and
// its common spellings, each file once (a link and its file are one, and a
// file system that ignores case gives one file many spellings); when none
// is there and `orReadDirectory`, the one found by reading the directory, if
// any. For a file that another program writes, which may have left an older
// spelling beside the newest.
std::vector<std::string> SpellingsThere(FileSystem& files, const std::string& path,
                                        bool orReadDirectory);

// How a name that is to be written is found.
enum class NameLookup {
  kAnyCase,  // an existing case variant is the file (the rule for every name)
  kExact,    // the door's own spelling: for files only the door names, or
             // a name the door has just emptied, so that no directory of
             // thousands of listing files is read for them
};

// Writes all of `bytes` to `fd` through the file calls, however short each
// write: 0, or the errno of the failed write (EIO for one that wrote nothing).
int WriteAll(FileSystem& files, int fd, std::string_view bytes);

// Both return 0 or the errno of the failure. Names are resolved first (the
// target as `target` says).
int EraseFile(FileSystem& files, const std::string& path);
int RenameFile(FileSystem& files, const std::string& from, const std::string& to,
               NameLookup target = NameLookup::kAnyCase);

// The directory that holds `path` ("." for a bare name, "/" at the root),
// with no slash at its end.
std::string DirectoryOf(const std::string& path);
// `path` taken from the working directory: itself when it is absolute or
// empty (or the working directory has gone).
std::string FromWorkingDirectory(const std::string& path);
// Flushes the names created, renamed and removed in the directory of `path`
// to the disk. 0 or errno.
int SyncDirectoryOf(FileSystem& files, const std::string& path);

// Flushes the data of every file written and every name changed on the file
// system that holds `path`: one flush for a batch of new files. 0 or errno.
int SyncFileSystemOf(FileSystem& files, const std::string& path);

bool FileExists(FileSystem& files, const std::string& path);
// Whether anything at all has the name exactly (a dangling link too).
bool NameTaken(FileSystem& files, const std::string& path);

// Where a symbolic link ends, the links followed one by one; the path itself
// when it is not a link. 0 or errno (ELOOP for a circle of links, EPERM for
// a link UntrustedLink refuses).
int FollowLinks(FileSystem& files, const std::string& path, std::string& end);

// Why a link on the way from `path` is not to be followed, in words for a
// report ("\"web/index.html\" is a link in \"web\", a directory others can
// write"); "" when every link on the way is sound, or there is none. A link
// is followed only when it and the directory it sits in belong to the door's
// user or root and no one else may write that directory: anyone else who
// could make or change it could turn the door's write onto any file the
// door may write (the door follows the link itself, so the kernel's rule
// for links in shared directories never applies).
std::string UntrustedLink(FileSystem& files, const std::string& path);

// While a kReplace file is written it is named after its target, followed by
// this mark and six characters of the door's choosing.
inline constexpr std::string_view kReplacementMark = ".new-";

// Removes the half-written replacements that a killed door left in `dir`
// for the targets `isTarget` names. Only safe while no replacement of those
// targets can be under way. 0, or the errno of the first failed call; each
// failed removal is also handed to `failed` (the path and the errno).
int RemoveStaleReplacements(
    FileSystem& files, const std::string& dir,
    const std::function<bool(std::string_view target)>& isTarget,
    const std::function<void(const std::string& path, int error)>& failed = nullptr);

// The half-written replacements of the targets `isTarget` names in `dir`,
// as paths, sorted, without removing anything (what --check names).
std::vector<std::string> StaleReplacements(
    FileSystem& files, const std::string& dir,
    const std::function<bool(std::string_view target)>& isTarget);

// Whether a kReplace file could be put at `path` now, found out by doing
// what the write would do first: its links followed (ELOOP for a circle of
// them), EISDIR for a directory, kErrorNotAFile for another thing that is not
// a file, and otherwise its new file made beside where it lands (the errno
// of that: ENOENT, ENOTDIR, EACCES, ENOSPC...) and removed again. A device
// is written as it is: 0. `end` gets where the file lands. The new file is
// named as every replacement is, so a recovery removes one a kill left.
int ProbeReplacement(FileSystem& files, const std::string& path, std::string& end);

// Bytes of one regular file, read in blocks.
class InputFile {
 public:
  explicit InputFile(FileSystem& files) : files_(&files) {}
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // 0 or errno: EISDIR for a directory, kErrorNotAFile for anything else
  // that is not a regular file. The name is resolved case-insensitively.
  int Open(const std::string& path);
  // Bytes read into `buffer` (0 at the end), or -errno. The file ends at the
  // size it had when opened: once that much is read, the end is given
  // without a call (one call less for every listing file).
  long Read(char* buffer, unsigned long size);
  bool isOpen() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  // What fstat gave of the file opened last (its mode 0 before any).
  const struct stat& opened() const { return opened_; }

 private:
  FileSystem* files_;
  int fd_ = -1;
  std::string path_;
  long left_ = -1;  // bytes up to that size; -1 when the size tells nothing
  struct stat opened_ = {};
};

// How an output file reaches its name.
enum class WriteMode {
  kInPlace,  // the named file is created or emptied and written directly
  kReplace,  // a new file beside it, flushed to disk, renamed over it, and
             // the rename flushed. A target that is a symbolic link is
             // replaced where the link points (the link stays); a character
             // device (/dev/null) is written directly.
  kStaged,   // as kReplace, but Close leaves the flushed new file under its
             // own name, stagedPath(), for the caller to rename into place
  kSynced,   // the exact name, a stale file of that name removed first,
             // created exclusively and flushed to disk when closed: a file
             // that is renamed into place afterwards (Temp.Idx)
  kStandardOutput,  // the bytes go to standard output as they come (the
                    // sysop's --export): no file is made anywhere, so a
                    // killed command leaves nothing; the path names it in
                    // reports only
  kBatch,    // the exact name, created exclusively (a stale one is cleared
             // before the change begins) and not flushed when closed: one of
             // a batch of new files that the caller makes durable together
             // (SyncFileSystemOf) before anything counts on them
};

// A buffered output file. Errors are sticky: the first one is kept and later
// writes do nothing, so callers may check once at Close(). Files are created
// without following links and never by reusing an existing file; a file
// that takes the place of another gets its permission bits (`modeOf`, or
// the target itself), a new one 0666 less the umask.
class OutputFile {
 public:
  explicit OutputFile(FileSystem& files) : files_(&files) {}
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // an unclosed replacement is dropped; the target stays

  // 0 or errno. The target name is resolved case-insensitively, so an existing
  // case variant is the one rewritten.
  int Create(const std::string& path, WriteMode mode,
             NameLookup lookup = NameLookup::kAnyCase, const std::string& modeOf = "");
  int Write(std::string_view bytes);
  // Appends the `size` bytes at `offset` of the file open on `from`, copied
  // by the kernel where it can (read and written where it cannot). EIO when
  // `from` ends before them. 0 or errno, kept as Write's are.
  int Copy(int from, uint64_t offset, uint64_t size);
  // Bytes written so far (some may still wait in the buffer).
  uint64_t size() const { return written_ + buffer_.size(); }
  // Whether the bytes go to a device or standard output rather than to a
  // file put in place.
  bool direct() const { return direct_; }
  // Flushes and closes; a kReplace file is synced and put in place. 0 or errno.
  int Close();
  int error() const { return error_; }
  // The file as named by the caller (resolved), for reports.
  const std::string& path() const { return target_; }
  // A kStaged file's own name, and the name it is to take.
  const std::string& stagedPath() const { return tempPath_; }
  const std::string& finalPath() const { return final_; }
  // The call that failed first ("write", "rename", ...), "" when none.
  const char* failedCall() const { return failedCall_; }

 private:
  int Flush();
  void Fail(int error, const char* call);
  int OpenReplacement(unsigned keepMode, bool keep);

  FileSystem* files_;
  int fd_ = -1;
  WriteMode mode_ = WriteMode::kInPlace;
  bool direct_ = false;  // a device written as it is
  std::string target_;
  std::string final_;    // where the file lands: the target, or a link's end
  std::string tempPath_;
  std::string buffer_;
  uint64_t written_ = 0;
  int error_ = 0;
  const char* failedCall_ = "";
};

}  // namespace dialbook
