// POSIX implementation of the door's file calls.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include "doorio/file_ops.h"

namespace dialbook {
namespace {

FaultHook& Hook() {
  static FaultHook hook;
  return hook;
}

int Injected(FileCall call, const std::string& path) {
  return Hook() ? Hook()(call, path) : 0;
}

std::pair<std::string, std::string> SplitPath(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// ASCII case only: the case rule of the door's file names.
std::string Lower(std::string text) {
  for (char& ch : text) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return text;
}

std::string Upper(std::string text) {
  for (char& ch : text) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return text;
}

std::string Capitalised(const std::string& text) {
  return Upper(text.substr(0, 1)) + Lower(text.substr(std::min<std::size_t>(1, text.size())));
}

// The spellings that DOS copies and sysops give a file ("HEADER.ANS",
// "header.ans", "Header.ans", "Header.Ans", ...). They are tried one by one
// before the whole directory is read, which takes milliseconds once it holds
// tens of thousands of listing files.
std::vector<std::string> CommonSpellings(const std::string& base) {
  const auto dot = base.rfind('.');
  const std::string stem = dot == std::string::npos ? base : base.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : base.substr(dot);
  // ".Ans": the dot kept, the rest capitalised.
  std::string extWord = Lower(ext);
  if (extWord.size() > 1 && extWord[1] >= 'a' && extWord[1] <= 'z') extWord[1] -= 'a' - 'A';
  return {Lower(base),
          Upper(base),
          Capitalised(stem) + Lower(ext),
          Capitalised(stem) + extWord,
          Capitalised(stem) + Upper(ext),
          Lower(stem) + Upper(ext),
          Upper(stem) + Lower(ext)};
}

bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

}  // namespace

void SetFaultHook(FaultHook hook) { Hook() = std::move(hook); }

std::string ResolveName(const std::string& path) {
  if (path.empty() || Exists(path)) return path;
  auto [dir, base] = SplitPath(path);
  if (base.empty()) return path;
  for (const std::string& spelling : CommonSpellings(base)) {
    if (spelling != base && Exists(dir + spelling)) return dir + spelling;
  }
  DIR* listing = opendir(dir.empty() ? "." : dir.c_str());
  if (listing == nullptr) return path;
  std::string found = path;
  while (const dirent* entry = readdir(listing)) {
    if (strcasecmp(entry->d_name, base.c_str()) == 0) {
      found = dir + entry->d_name;
      break;
    }
  }
  closedir(listing);
  return found;
}

void RemoveStaleReplacements(const std::string& dir,
                              const std::function<bool(std::string_view target)>& isTarget) {
  DIR* listing = opendir(dir.empty() ? "." : dir.c_str());
  if (listing == nullptr) return;
  std::vector<std::string> stale;
  constexpr std::size_t kUnique = 6;  // mkstemp's characters
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name(entry->d_name);
    if (name.size() <= kReplacementMark.size() + kUnique) continue;
    const std::size_t mark = name.size() - kUnique - kReplacementMark.size();
    if (name.substr(mark, kReplacementMark.size()) != kReplacementMark) continue;
    if (isTarget(name.substr(0, mark))) stale.emplace_back(name);
  }
  closedir(listing);
  const std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";
  for (const std::string& name : stale) {
    (void)unlink((prefix + name).c_str());  // one left is only left for the next recovery
  }
}

bool FileExists(const std::string& path) {
  struct stat info;
  return stat(ResolveName(path).c_str(), &info) == 0;
}

int EraseFile(const std::string& path) {
  const std::string name = ResolveName(path);
  if (int error = Injected(FileCall::kErase, name)) return error;
  return unlink(name.c_str()) == 0 ? 0 : errno;
}

int RenameFile(const std::string& from, const std::string& to, NameLookup lookup) {
  const std::string source = ResolveName(from);
  const std::string target = lookup == NameLookup::kExact ? to : ResolveName(to);
  if (int error = Injected(FileCall::kRename, source)) return error;
  return rename(source.c_str(), target.c_str()) == 0 ? 0 : errno;
}

InputFile::~InputFile() {
  if (fd_ >= 0) close(fd_);
}

int InputFile::Open(const std::string& path) {
  // The exact name first: a listing file costs one call, and only a name
  // that is not there is looked for in another case.
  path_ = path;
  fd_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  int openError = fd_ < 0 ? errno : 0;
  if (openError == ENOENT) {
    path_ = ResolveName(path);
    if (path_ != path) {
      fd_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
      openError = fd_ < 0 ? errno : 0;
    }
  }
  if (int error = Injected(FileCall::kOpen, path_)) {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    return error;
  }
  if (fd_ < 0) return openError;
  struct stat info;
  if (fstat(fd_, &info) == 0 && S_ISDIR(info.st_mode)) {
    close(fd_);
    fd_ = -1;
    return EISDIR;
  }
  return 0;
}

long InputFile::Read(char* buffer, unsigned long size) {
  if (int error = Injected(FileCall::kRead, path_)) return -error;
  for (;;) {
    const ssize_t got = read(fd_, buffer, size);
    if (got >= 0) return got;
    if (errno != EINTR) return -errno;
  }
}

OutputFile::~OutputFile() {
  if (fd_ < 0) return;
  if (mode_ != WriteMode::kReplace) {
    (void)Close();  // what was written stays, as a DOS close would leave it
  } else {
    close(fd_);
    (void)unlink(tempPath_.c_str());  // never finished: the old file stays
  }
}

void OutputFile::Fail(int error) {
  if (error_ == 0) error_ = error;
}

int OutputFile::Create(const std::string& path, WriteMode mode, NameLookup lookup) {
  mode_ = mode;
  target_ = lookup == NameLookup::kExact ? path : ResolveName(path);
  if (int error = Injected(FileCall::kCreate, target_)) {
    Fail(error);
    return error;
  }
  if (mode != WriteMode::kReplace) {
    fd_ = open(target_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } else {
    // A name of our own beside the target, so the rename stays on one file
    // system and two writers never share a half-written file.
    tempPath_ = target_ + std::string(kReplacementMark) + "XXXXXX";
    fd_ = mkostemp(tempPath_.data(), O_CLOEXEC);
    if (fd_ >= 0) (void)fchmod(fd_, 0644);  // mkstemp's 0600 would hide it from the board
  }
  if (fd_ < 0) {
    Fail(errno);
    return errno;
  }
  return 0;
}

int OutputFile::Write(std::string_view bytes) {
  if (error_ != 0 || fd_ < 0) return error_;
  buffer_.append(bytes);
  if (buffer_.size() >= 64 * 1024) return Flush();
  return 0;
}

int OutputFile::Flush() {
  std::size_t done = 0;
  while (error_ == 0 && done < buffer_.size()) {
    if (int error = Injected(FileCall::kWrite, target_)) {
      Fail(error);
      break;
    }
    const ssize_t put = write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) Fail(errno);
    else done += static_cast<std::size_t>(put);
  }
  buffer_.clear();
  return error_;
}

int OutputFile::Close() {
  if (fd_ < 0) return error_;
  Flush();
  if (mode_ != WriteMode::kInPlace && error_ == 0) {
    if (int error = Injected(FileCall::kSync, target_)) Fail(error);
    else if (fdatasync(fd_) != 0) Fail(errno);
  }
  if (int error = Injected(FileCall::kClose, target_)) Fail(error);
  if (close(fd_) != 0) Fail(errno);
  fd_ = -1;
  if (mode_ == WriteMode::kReplace) {
    if (error_ == 0) {
      if (int error = Injected(FileCall::kRename, target_)) Fail(error);
      else if (rename(tempPath_.c_str(), target_.c_str()) != 0) Fail(errno);
    }
    if (error_ != 0) (void)unlink(tempPath_.c_str());  // the old file stays in use
  }
  return error_;
}

}  // namespace dialbook
