// The door's file calls over the file-call seam.
#include "doorio/file_ops.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "doorio/file_system.h"

namespace dialbook {

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& ch : lower) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return lower;
}

std::string Upper(std::string text) {
  for (char& ch : text) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return text;
}

namespace {

std::pair<std::string, std::string> SplitPath(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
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

bool Exists(FileSystem& files, const std::string& path) {
  struct stat info;
  return files.Stat(path, info, false) == 0;
}

// The first of the common spellings of `base` other than itself that is
// there in `dir`, or "".
std::string FoundSpelling(FileSystem& files, const std::string& dir, const std::string& base) {
  for (const std::string& spelling : CommonSpellings(base)) {
    if (spelling != base && Exists(files, dir + spelling)) return dir + spelling;
  }
  return "";
}

// Six characters for a replacement's name; O_EXCL makes a clash harmless.
std::string UniqueSuffix() {
  static std::mt19937 random(std::random_device{}());
  static constexpr char kChars[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string suffix(6, ' ');
  for (char& ch : suffix) ch = kChars[random() % (sizeof kChars - 1)];
  return suffix;
}

}  // namespace

std::string ResolveCommonSpelling(FileSystem& files, const std::string& path) {
  if (path.empty() || Exists(files, path)) return path;
  auto [dir, base] = SplitPath(path);
  if (base.empty()) return path;
  const std::string found = FoundSpelling(files, dir, base);
  return found.empty() ? path : found;
}

std::string ResolveName(FileSystem& files, const std::string& path) {
  if (path.empty() || Exists(files, path)) return path;
  // Named, not bound: clang lets no lambda take a structured binding.
  const std::pair<std::string, std::string> split = SplitPath(path);
  const std::string& dir = split.first;
  const std::string& base = split.second;
  if (base.empty()) return path;
  if (std::string found = FoundSpelling(files, dir, base); !found.empty()) return found;
  // Read name by name, never held whole: a directory of 200,000 listings
  // costs no more room than one of ten.
  std::string found;
  (void)files.EachInDirectory(dir.empty() ? "." : dir, [&](const std::string& name) {
    if (strcasecmp(name.c_str(), base.c_str()) != 0) return true;
    found = dir + name;
    return false;
  });  // an unreadable directory finds nothing, and the name stays as given
  return found.empty() ? path : found;
}

std::vector<std::string> SpellingsThere(FileSystem& files, const std::string& path,
                                        bool orReadDirectory) {
  auto [dir, base] = SplitPath(path);
  std::vector<std::string> spellings = CommonSpellings(base);
  spellings.insert(spellings.begin(), base);
  std::vector<std::string> there;
  std::vector<std::pair<dev_t, ino_t>> seen;
  for (std::size_t i = 0; i < spellings.size(); ++i) {
    const std::string& spelling = spellings[i];
    if (std::find(spellings.begin(), spellings.begin() + i, spelling) != spellings.begin() + i) {
      continue;  // spelt so already
    }
    struct stat info;
    // A link and the file it names are one file.
    if (base.empty() || (files.Stat(dir + spelling, info, true) != 0 &&
                         files.Stat(dir + spelling, info, false) != 0)) {
      continue;
    }
    const std::pair<dev_t, ino_t> file{info.st_dev, info.st_ino};
    if (std::find(seen.begin(), seen.end(), file) != seen.end()) continue;
    seen.push_back(file);
    there.push_back(dir + spelling);
  }
  if (there.empty() && orReadDirectory) {
    const std::string found = ResolveName(files, path);
    if (found != path || Exists(files, path)) there.push_back(found);
  }
  return there;
}

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string FromWorkingDirectory(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char* here = getcwd(nullptr, 0);
  if (here == nullptr) return path;  // kept relative: it then fails where it is used
  std::string full = std::string(here) + "/" + path;
  std::free(here);
  return full;
}

int SyncDirectoryOf(FileSystem& files, const std::string& path) {
  return files.SyncDirectory(DirectoryOf(path));
}

int SyncFileSystemOf(FileSystem& files, const std::string& path) {
  return files.SyncFileSystem(DirectoryOf(path));
}

namespace {

// The names in `dir` of replacements of the targets `isTarget` names, with
// `dir`'s prefix. 0 or errno (a missing directory holds none).
int FindReplacements(FileSystem& files, const std::string& dir,
                     const std::function<bool(std::string_view target)>& isTarget,
                     std::vector<std::string>& found) {
  constexpr std::size_t kUnique = 6;
  const std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";
  const int listed = files.EachInDirectory(dir.empty() ? "." : dir, [&](const std::string& name) {
    if (name.size() <= kReplacementMark.size() + kUnique) return true;
    const std::size_t mark = name.size() - kUnique - kReplacementMark.size();
    if (std::string_view(name).substr(mark, kReplacementMark.size()) != kReplacementMark) return true;
    if (isTarget(std::string_view(name).substr(0, mark))) found.push_back(prefix + name);
    return true;
  });
  return listed == ENOENT ? 0 : listed;  // no directory, nothing left in it
}

}  // namespace

int RemoveStaleReplacements(
    FileSystem& files, const std::string& dir,
    const std::function<bool(std::string_view target)>& isTarget,
    const std::function<void(const std::string& path, int error)>& failed) {
  // Only the stale ones are kept, and removed once the reading is done.
  std::vector<std::string> found;
  if (int error = FindReplacements(files, dir, isTarget, found)) return error;
  int failure = 0;
  for (const std::string& path : found) {
    const int error = files.Unlink(path);
    if (error == 0 || error == ENOENT) continue;
    if (failure == 0) failure = error;
    if (failed) failed(path, error);
  }
  return failure;
}

std::vector<std::string> StaleReplacements(
    FileSystem& files, const std::string& dir,
    const std::function<bool(std::string_view target)>& isTarget) {
  std::vector<std::string> found;
  (void)FindReplacements(files, dir, isTarget, found);  // an unreadable directory shows none
  std::sort(found.begin(), found.end());
  return found;
}

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

bool OursOrRoot(uid_t owner) { return owner == 0 || owner == geteuid(); }

// What is wrong with following the link at `link` (`info` its own status).
std::string LinkProblem(FileSystem& files, const std::string& link, const struct stat& info) {
  if (!OursOrRoot(info.st_uid)) return Quoted(link) + " is a link that belongs to another user";
  std::string dir = DirectoryOf(link);
  struct stat place;
  if (files.Stat(dir, place, true) != 0) return "";  // the link cannot be reached anyway
  if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (!OursOrRoot(place.st_uid)) {
    return Quoted(link) + " is a link in " + Quoted(dir) + ", a directory of another user";
  }
  if ((place.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return Quoted(link) + " is a link in " + Quoted(dir) + ", a directory others can write";
  }
  return "";
}

// The links from `path` followed: 0 or errno, `problem` naming a link that
// is not to be followed (EPERM).
int WalkLinks(FileSystem& files, const std::string& path, std::string& end, std::string& problem) {
  end = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info;
    if (files.Stat(end, info, false) != 0 || !S_ISLNK(info.st_mode)) return 0;
    problem = LinkProblem(files, end, info);
    if (!problem.empty()) return EPERM;
    std::string text;
    if (int error = files.ReadLink(end, text)) return error;
    end = text.starts_with('/') ? text : SplitPath(end).first + text;
  }
  return ELOOP;
}

}  // namespace

int FollowLinks(FileSystem& files, const std::string& path, std::string& end) {
  std::string problem;
  return WalkLinks(files, path, end, problem);
}

std::string UntrustedLink(FileSystem& files, const std::string& path) {
  std::string end, problem;
  (void)WalkLinks(files, ResolveName(files, path), end, problem);
  return problem;
}

int ProbeReplacement(FileSystem& files, const std::string& path, std::string& end) {
  if (int error = FollowLinks(files, ResolveName(files, path), end)) return error;
  struct stat info;
  if (files.Stat(end, info, true) == 0) {
    if (S_ISCHR(info.st_mode)) return 0;
    if (S_ISDIR(info.st_mode)) return EISDIR;
    if (!S_ISREG(info.st_mode)) return kErrorNotAFile;
  }
  int fd = -1;
  int error = EEXIST;
  std::string probe;
  for (int tries = 0; tries < 100 && error == EEXIST; ++tries) {
    probe = end + std::string(kReplacementMark) + UniqueSuffix();
    error = OpenInto(files, fd, probe, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  }
  if (error != 0) return error;
  (void)files.Close(fd);  // nothing was written
  return files.Unlink(probe);
}

bool NameTaken(FileSystem& files, const std::string& path) { return Exists(files, path); }

bool FileExists(FileSystem& files, const std::string& path) {
  struct stat info;
  return files.Stat(ResolveName(files, path), info, true) == 0;
}

int WriteAll(FileSystem& files, int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const long put = files.Write(fd, bytes.data(), bytes.size());
    if (put < 0) return static_cast<int>(-put);
    if (put == 0) return EIO;  // never loop on a write that takes nothing
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return 0;
}

int EraseFile(FileSystem& files, const std::string& path) {
  return files.Unlink(ResolveName(files, path));
}

int RenameFile(FileSystem& files, const std::string& from, const std::string& to,
               NameLookup lookup) {
  const std::string source = ResolveName(files, from);
  const std::string target = lookup == NameLookup::kExact ? to : ResolveName(files, to);
  return files.Rename(source, target);
}

InputFile::~InputFile() {
  if (fd_ >= 0) (void)files_->Close(fd_);  // read only: nothing to lose
}

int InputFile::Open(const std::string& path) {
  // The exact name first: a listing file costs one call, and only a name
  // that is not there is looked for in another case. Opened without
  // blocking, so a FIFO costs an error, never a wait.
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY;
  path_ = path;
  int error = OpenInto(*files_, fd_, path_, kFlags, 0);
  if (error == ENOENT) {
    path_ = ResolveName(*files_, path);
    if (path_ != path) error = OpenInto(*files_, fd_, path_, kFlags, 0);
  }
  if (error != 0) return error;
  struct stat info;
  error = files_->Fstat(fd_, info);
  if (error == 0 && S_ISDIR(info.st_mode)) error = EISDIR;
  // A device or FIFO may never end (/dev/zero): only regular files are read.
  if (error == 0 && !S_ISREG(info.st_mode)) error = kErrorNotAFile;
  if (error != 0) {
    (void)files_->Close(fd_);
    fd_ = -1;
  } else {
    opened_ = info;
  }
  // A size of 0 may hide bytes (files of /proc): such a file is read to the
  // end its reads find.
  left_ = error == 0 && info.st_size > 0 ? static_cast<long>(info.st_size) : -1;
  return error;
}

long InputFile::Read(char* buffer, unsigned long size) {
  if (left_ == 0) return 0;
  const long got = files_->Read(fd_, buffer, size);
  if (got > 0 && left_ > 0) left_ = got >= left_ ? 0 : left_ - got;
  return got;
}

OutputFile::~OutputFile() {
  if (fd_ < 0) return;
  if (mode_ == WriteMode::kInPlace || direct_) {
    (void)Close();  // what was written stays, as a DOS close would leave it
  } else {
    (void)files_->Close(fd_);
    (void)files_->Unlink(tempPath_);  // never finished: the old file stays
  }
}

void OutputFile::Fail(int error, const char* call) {
  if (error_ == 0) {
    error_ = error;
    failedCall_ = call;
  }
}

int OutputFile::OpenReplacement(unsigned keepMode, bool keep) {
  // A name of our own beside the target, so the rename stays on one file
  // system; created exclusively and without following a link, so nobody can
  // point it at another file.
  int error = EEXIST;
  for (int tries = 0; tries < 100 && error == EEXIST; ++tries) {
    tempPath_ = final_ + std::string(kReplacementMark) + UniqueSuffix();
    error = OpenInto(*files_, fd_, tempPath_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
  }
  if (error != 0) return error;
  if (keep) {
    if (int error = files_->Fchmod(fd_, keepMode)) return error;
  }
  return 0;
}

int OutputFile::Create(const std::string& path, WriteMode mode, NameLookup lookup,
                       const std::string& modeOf) {
  mode_ = mode;
  target_ = lookup == NameLookup::kExact ? path : ResolveName(*files_, path);
  final_ = target_;
  struct stat info;
  if (mode == WriteMode::kStandardOutput) {
    direct_ = true;
    fd_ = 1;
  } else if (mode == WriteMode::kInPlace) {
    fd_ = files_->Open(target_, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  } else if (mode == WriteMode::kSynced || mode == WriteMode::kBatch) {
    // A stale one is the door's own scrap: every writer holds the lock.
    if (int error = mode == WriteMode::kBatch ? 0 : files_->Unlink(target_);
        error != 0 && error != ENOENT) {
      Fail(error, "erase");
      return error;
    }
    fd_ = files_->Open(target_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (fd_ >= 0 && !modeOf.empty() && files_->Stat(ResolveName(*files_, modeOf), info, true) == 0) {
      if (int error = files_->Fchmod(fd_, info.st_mode & 07777)) Fail(error, "chmod");
    }
  } else {
    if (int error = FollowLinks(*files_, target_, final_)) {
      Fail(error, "open");
      return error;
    }
    const bool there = files_->Stat(final_, info, true) == 0;
    if (there && S_ISCHR(info.st_mode)) {
      // A device (say /dev/null, to switch a bulletin off) takes the bytes.
      direct_ = true;
      fd_ = files_->Open(final_, O_WRONLY | O_NOCTTY | O_NONBLOCK, 0);
    } else if (there && S_ISDIR(info.st_mode)) {
      fd_ = -EISDIR;
    } else if (there && !S_ISREG(info.st_mode)) {
      fd_ = -kErrorNotAFile;
    } else {
      const std::string& keepOf = modeOf.empty() ? final_ : modeOf;
      struct stat old;
      const bool keep = files_->Stat(keepOf, old, true) == 0;
      if (int error = OpenReplacement(old.st_mode & 07777, keep)) {
        if (fd_ >= 0) {
          (void)files_->Close(fd_);
          (void)files_->Unlink(tempPath_);
          fd_ = -1;
        }
        Fail(error, "create");
        return error;
      }
    }
  }
  if (fd_ < 0) {
    Fail(-fd_, "create");
    fd_ = -1;
  }
  return error_;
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
    const long put = files_->Write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (put < 0) Fail(static_cast<int>(-put), "write");
    else if (put == 0) Fail(EIO, "write");
    else done += static_cast<std::size_t>(put);
  }
  written_ += done;
  buffer_.clear();
  return error_;
}

int OutputFile::Copy(int from, uint64_t offset, uint64_t size) {
  if (error_ != 0 || fd_ < 0) return error_;
  if (Flush() != 0) return error_;
  bool byKernel = true;
  std::string block;
  while (error_ == 0 && size > 0) {
    const unsigned long want = size < (1u << 30) ? static_cast<unsigned long>(size) : 1u << 30;
    long put;
    if (byKernel) {
      put = files_->CopyRange(from, static_cast<long>(offset), fd_, want);
      if (put == -EXDEV || put == -EINVAL || put == -ENOSYS || put == -EOPNOTSUPP) {
        byKernel = false;  // another file system, or one that cannot: read and write
        continue;
      }
      if (put < 0) Fail(static_cast<int>(-put), "write");
    } else {
      block.resize(want < 64 * 1024 ? want : 64 * 1024);
      put = files_->ReadAt(from, block.data(), block.size(), static_cast<long>(offset));
      if (put < 0) Fail(static_cast<int>(-put), "read");
      else if (put > 0) {
        if (int error = WriteAll(*files_, fd_, std::string_view(block).substr(0, put))) Fail(error, "write");
      }
    }
    if (put == 0) Fail(EIO, "read");  // the file copied from is shorter than it was
    if (put <= 0) break;
    offset += static_cast<uint64_t>(put);
    size -= static_cast<uint64_t>(put);
    written_ += static_cast<uint64_t>(put);
  }
  return error_;
}

int OutputFile::Close() {
  if (fd_ < 0) return error_;
  Flush();
  if (mode_ != WriteMode::kInPlace && mode_ != WriteMode::kBatch && !direct_ && error_ == 0) {
    if (int error = files_->Sync(fd_)) Fail(error, "flush");
  }
  if (mode_ == WriteMode::kStandardOutput) {
    fd_ = -1;  // the process's own, left open
    return error_;
  }
  if (int error = files_->Close(fd_)) Fail(error, "close");
  fd_ = -1;
  if (mode_ == WriteMode::kReplace && !direct_) {
    if (error_ == 0) {
      if (int error = files_->Rename(tempPath_, final_)) Fail(error, "rename");
      // The new name must be on the disk before anything counts on it.
      else if (int error = SyncDirectoryOf(*files_, final_)) Fail(error, "flush directory");
    }
    if (error_ != 0) (void)files_->Unlink(tempPath_);  // the old file stays in use
  } else if (mode_ == WriteMode::kStaged && error_ != 0) {
    (void)files_->Unlink(tempPath_);  // never put in place
  }
  return error_;
}

}  // namespace dialbook
