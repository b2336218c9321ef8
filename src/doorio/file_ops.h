// The door's file calls: a small module over the real POSIX calls. Names are
// found case-insensitively, new files are written beside their target and put
// in place in one step, and tests can make chosen calls fail (FaultHook).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace dialbook {

enum class FileCall { kOpen, kCreate, kRead, kWrite, kSync, kClose, kRename, kErase };

// Returns 0 to let the call run, or the errno it fails with instead.
using FaultHook = std::function<int(FileCall call, const std::string& path)>;

// Installs a hook for the calls that a real directory cannot make fail
// (tests run as root). An empty hook removes it.
void SetFaultHook(FaultHook hook);

// The name of an existing file whose last component matches `path` in ASCII
// case; `path` itself when it exists exactly or when no variant exists.
std::string ResolveName(const std::string& path);

// How a name that is to be written is found.
enum class NameLookup {
  kAnyCase,  // an existing case variant is the file (the rule for every name)
  kExact,    // the door's own spelling: for files only the door names, or
             // a name the door has just emptied, so that no directory of
             // thousands of listing files is read for them
};

// Both return 0 or the errno of the failure. Names are resolved first (the
// target as `target` says).
int EraseFile(const std::string& path);
int RenameFile(const std::string& from, const std::string& to,
               NameLookup target = NameLookup::kAnyCase);

bool FileExists(const std::string& path);

// While a kReplace file is written it is named after its target, followed by
// this mark and six characters of mkstemp's.
inline constexpr std::string_view kReplacementMark = ".new-";

// Removes the half-written replacements that a killed door left in `dir`
// for the targets `isTarget` names. Only safe while no replacement of those
// targets can be under way.
void RemoveStaleReplacements(const std::string& dir,
                             const std::function<bool(std::string_view target)>& isTarget);

// Bytes of one file, read in blocks.
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // 0 or errno. The name is resolved case-insensitively.
  int Open(const std::string& path);
  // Bytes read into `buffer` (0 at the end), or -errno.
  long Read(char* buffer, unsigned long size);
  bool isOpen() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

// How an output file reaches its name.
enum class WriteMode {
  kInPlace,  // the named file is created or emptied and written directly
  kReplace,  // a new file beside it, flushed to disk, then renamed over it
  kSynced,   // as kInPlace, and flushed to disk when closed: a file that is
             // renamed into place afterwards (Temp.Idx)
};

// A buffered output file. Errors are sticky: the first one is kept and later
// writes do nothing, so callers may check once at Close().
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // an unclosed kReplace file is dropped; the target stays

  // 0 or errno. The target name is resolved case-insensitively, so an existing
  // case variant is the one rewritten.
  int Create(const std::string& path, WriteMode mode,
             NameLookup lookup = NameLookup::kAnyCase);
  int Write(std::string_view bytes);
  // Flushes and closes; a kReplace file is synced and put in place. 0 or errno.
  int Close();
  int error() const { return error_; }
  const std::string& path() const { return target_; }

 private:
  int Flush();
  void Fail(int error);

  int fd_ = -1;
  WriteMode mode_ = WriteMode::kInPlace;
  std::string target_;
  std::string tempPath_;
  std::string buffer_;
  int error_ = 0;
};

}  // namespace dialbook
