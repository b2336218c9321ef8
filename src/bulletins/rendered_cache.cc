#include "bulletins/rendered_cache.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

#include "doorio/file_ops.h"
#include "doorio/file_system.h"
#include "listings/listing_files.h"
#include "listings/user_index.h"

namespace dialbook {
namespace {

constexpr std::string_view kMagic = "Dialbook rendered blocks 2\n";
// No listing's blocks come near this: a length above it is damage.
constexpr uint32_t kMaxFrame = 16u << 20;
constexpr std::size_t kChunk = 64 * 1024;

// A fast 64-bit hash over four lanes, for damage (a torn write, a flipped
// bit), not for an adversary: the cache holds nothing the listing files
// and the program do not.
uint64_t Mix(uint64_t h) {
  h ^= h >> 31;
  h *= 0x7fb5d329728ea185ull;
  h ^= h >> 27;
  h *= 0x81dadef4bc2dd44dull;
  return h ^ (h >> 33);
}

uint64_t Hash(std::string_view bytes) {
  constexpr uint64_t kPrime = 0x9e3779b97f4a7c15ull;
  uint64_t lane[4] = {kPrime, kPrime * 3, kPrime * 5, kPrime * 7};
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left >= 32) {
    for (uint64_t& h : lane) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      h = (h ^ word) * 0xbf58476d1ce4e5b9ull;
      h ^= h >> 29;
      p += 8;
    }
    left -= 32;
  }
  uint64_t h = Mix(lane[0]) ^ Mix(lane[1] + 1) ^ Mix(lane[2] + 2) ^ Mix(lane[3] + 3);
  while (left > 0) {
    uint64_t word = 0;
    const std::size_t take = left < 8 ? left : 8;
    std::memcpy(&word, p, take);
    h = Mix(h ^ word);
    p += take;
    left -= take;
  }
  return Mix(h ^ bytes.size());
}

void PutU32(std::string& out, uint32_t v) {
  char bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(v >> (8 * i));
  out.append(bytes, 4);
}

void PutU64(std::string& out, uint64_t v) {
  char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(v >> (8 * i));
  out.append(bytes, 8);
}

void PutText(std::string& out, std::string_view text) {
  PutU32(out, static_cast<uint32_t>(text.size()));
  out += text;
}

// Takes fields off the front of a frame's payload; any shortfall marks it
// bad.
class Fields {
 public:
  explicit Fields(std::string_view bytes) : rest_(bytes) {}
  uint64_t U(int size) {
    if (rest_.size() < static_cast<std::size_t>(size)) {
      bad_ = true;
      return 0;
    }
    uint64_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(rest_[i]);
    rest_.remove_prefix(size);
    return v;
  }
  std::string_view Text() {
    const uint64_t size = U(4);
    if (bad_ || rest_.size() < size) {
      bad_ = true;
      return {};
    }
    const std::string_view text = rest_.substr(0, size);
    rest_.remove_prefix(size);
    return text;
  }
  bool ok() const { return !bad_; }
  bool done() const { return rest_.empty(); }

 private:
  std::string_view rest_;
  bool bad_ = false;
};

// What a listing file is now, as the cache keys it. The change time cannot
// be set by any tool (a restore with the old modification time still
// changes it), and with the inode and size it tells a replaced file.
struct FileKey {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t changedSeconds = 0;
  int64_t changedNanoseconds = 0;

  bool operator==(const FileKey&) const = default;
  int64_t changed() const { return changedSeconds * 1'000'000'000 + changedNanoseconds; }
};

FileKey KeyOf(const struct stat& info) {
  return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
          static_cast<int64_t>(info.st_size), static_cast<int64_t>(info.st_ctim.tv_sec),
          static_cast<int64_t>(info.st_ctim.tv_nsec)};
}

struct Entry {
  std::string_view userRecord;
  std::string_view userName;
  int64_t number = 0;
  std::string_view id;
  FileKey key;
  int64_t readAt = 0;
  std::vector<std::string_view> blocks;
};

std::string Frame(std::string_view payload) {
  std::string frame;
  PutU32(frame, static_cast<uint32_t>(payload.size()));
  PutU64(frame, Hash(payload));
  frame += payload;
  return frame;
}

constexpr std::size_t kAnyOutputs = static_cast<std::size_t>(-1);

// Whether the frame holds the blocks of the file as it is now: the same
// key, read a tick after the file last changed, and by a clock that has not
// since gone back.
bool Settled(const Entry& cached, const FileKey& key, int64_t now) {
  return cached.key == key && cached.readAt <= now &&
         key.changed() < cached.readAt - kRacyNanoseconds;
}

// The last walk's cache, read in step with this walk: never held whole.
class OldCache {
 public:
  // The cache made for `renderKey` and as many outputs; with kAnyOutputs,
  // the cache whatever it was made for, for what its frames say besides
  // the blocks.
  OldCache(const std::string& renderKey, std::size_t outputs) : outputs_(outputs) {
    if (file_.Open(kRenderedCacheFileName) != 0) return;
    std::string_view magic;
    if (!Take(kMagic.size(), magic) || magic != kMagic) return;
    std::string_view sizeBytes;
    if (!Take(4, sizeBytes)) return;
    const uint32_t size = static_cast<uint32_t>(Fields(sizeBytes).U(4));
    std::string_view bytes;
    if (size > kMaxFrame || !Take(size, bytes)) return;
    // A view into the buffer lasts only until the next Take.
    const std::string key(bytes);
    if (outputs != kAnyOutputs && key != renderKey) return;
    if (!Take(8, bytes) || Fields(bytes).U(8) != Hash(key)) return;
    usable_ = true;
    Advance();
  }

  // The frame of this listing, advancing past frames of listings and owners
  // this walk no longer has; null when there is none. Frames are in the
  // index's order, which keeps its entries in place and adds new ones at the
  // end: a frame of another owner than this one and the one passed last is
  // of an owner gone. An index put in another order only costs reading the
  // files. Next() goes past it.
  const Entry* Find(const IndexEntry& owner, int number) {
    while (usable_) {
      if (entry_.userRecord == owner.userRecord && entry_.userName == owner.userName) {
        if (entry_.number == number) return &entry_;
        if (entry_.number > number) return nullptr;  // a listing new since
      } else if (passedRecord_ == owner.userRecord && passedName_ == owner.userName) {
        return nullptr;  // a listing added to the owner passed last
      }
      Next();
    }
    return nullptr;
  }

  // The current frame's bytes, to be kept as they are.
  std::string_view frame() const { return frame_; }
  void Next() {
    passedRecord_.assign(entry_.userRecord);
    passedName_.assign(entry_.userName);
    Advance();
  }

 private:
  // The next `size` bytes of the file, as a view valid until the next call.
  bool Take(std::size_t size, std::string_view& bytes) {
    while (buffer_.size() - position_ < size) {
      if (position_ > 0) {
        buffer_.erase(0, position_);
        position_ = 0;
      }
      const std::size_t had = buffer_.size();
      buffer_.resize(had + kChunk);
      const long got = file_.Read(buffer_.data() + had, kChunk);
      buffer_.resize(had + (got > 0 ? static_cast<std::size_t>(got) : 0));
      if (got <= 0) return false;
    }
    bytes = std::string_view(buffer_).substr(position_, size);
    position_ += size;
    return true;
  }

  void Advance() {
    usable_ = false;
    std::string_view head;
    if (!Take(12, head)) return;
    Fields fields(head);
    const uint64_t size = fields.U(4);
    const uint64_t hash = fields.U(8);
    if (size > kMaxFrame) return;
    // The frame is copied out: a view into the buffer lasts only until the
    // next Take.
    frame_.assign(head.data(), head.size());
    std::string_view payload;
    if (!Take(size, payload)) return;
    frame_.append(payload.data(), payload.size());
    if (Hash(std::string_view(frame_).substr(12)) != hash) return;
    Fields read(std::string_view(frame_).substr(12));
    entry_.userRecord = read.Text();
    entry_.userName = read.Text();
    entry_.number = static_cast<int64_t>(read.U(4));
    entry_.id = read.Text();
    entry_.key.device = read.U(8);
    entry_.key.inode = read.U(8);
    entry_.key.size = static_cast<int64_t>(read.U(8));
    entry_.key.changedSeconds = static_cast<int64_t>(read.U(8));
    entry_.key.changedNanoseconds = static_cast<int64_t>(read.U(8));
    entry_.readAt = static_cast<int64_t>(read.U(8));
    const uint64_t count = read.U(4);
    if (!read.ok() || (outputs_ != kAnyOutputs && count != outputs_)) return;
    entry_.blocks.clear();
    for (uint64_t i = 0; i < count; ++i) entry_.blocks.push_back(read.Text());
    if (!read.ok() || !read.done()) return;
    usable_ = true;
  }

  std::size_t outputs_;
  InputFile file_;
  std::string buffer_;
  std::size_t position_ = 0;
  std::string frame_;
  Entry entry_;
  std::string passedRecord_;
  std::string passedName_;
  bool usable_ = false;
};

// The cache for the next walk, written beside the old one and put in its
// place at the end. It is not flushed to disk: a cache torn by a power cut
// fails its hashes and is made again.
class NewCache {
 public:
  explicit NewCache(const std::string& renderKey) {
    staged_ = std::string(kRenderedCacheFileName) + std::string(kReplacementMark) + "blocks";
    (void)Files().Unlink(staged_);  // a killed walk's, under the lock we hold
    fd_ = Files().Open(staged_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (fd_ < 0) return;
    buffer_ += kMagic;
    PutText(buffer_, renderKey);
    PutU64(buffer_, Hash(renderKey));
  }

  ~NewCache() {
    if (fd_ < 0) return;
    (void)Files().Close(fd_);
    (void)Files().Unlink(staged_);  // not finished: the next walk reads the files
  }

  void Keep(std::string_view frame) {
    if (fd_ < 0) return;
    buffer_ += frame;
    if (buffer_.size() >= 4 * kChunk) Flush();
  }

  void Add(const IndexEntry& owner, int number, const std::string& id, const FileKey& key,
           int64_t readAt, const std::vector<std::string>& blocks) {
    if (fd_ < 0) return;
    payload_.clear();
    PutText(payload_, owner.userRecord);
    PutText(payload_, owner.userName);
    PutU32(payload_, static_cast<uint32_t>(number));
    PutText(payload_, id);
    PutU64(payload_, key.device);
    PutU64(payload_, key.inode);
    PutU64(payload_, static_cast<uint64_t>(key.size));
    PutU64(payload_, static_cast<uint64_t>(key.changedSeconds));
    PutU64(payload_, static_cast<uint64_t>(key.changedNanoseconds));
    PutU64(payload_, static_cast<uint64_t>(readAt));
    PutU32(payload_, static_cast<uint32_t>(blocks.size()));
    for (const std::string& block : blocks) PutText(payload_, block);
    Keep(Frame(payload_));
  }

  void Finish() {
    if (fd_ < 0) return;
    Flush();
    const int fd = fd_;
    fd_ = -1;
    if (failed_ || Files().Close(fd) != 0 ||
        Files().Rename(staged_, kRenderedCacheFileName) != 0) {
      (void)Files().Unlink(staged_);  // the old cache stays, right for its own keys
    }
  }

 private:
  void Flush() {
    std::size_t done = 0;
    while (!failed_ && done < buffer_.size()) {
      const long put = Files().Write(fd_, buffer_.data() + done, buffer_.size() - done);
      if (put <= 0) failed_ = true;
      else done += static_cast<std::size_t>(put);
    }
    buffer_.clear();
  }

  std::string staged_;
  int fd_ = -1;
  bool failed_ = false;
  std::string buffer_;
  std::string payload_;
};

int BuildId(dl_phdr_info* info, size_t, void* data) {
  auto& id = *static_cast<std::string*>(data);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_NOTE) continue;
    const char* p = reinterpret_cast<const char*>(info->dlpi_addr + segment.p_vaddr);
    const char* end = p + segment.p_memsz;
    while (p + sizeof(ElfW(Nhdr)) <= end) {
      const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(p);
      const char* name = p + sizeof(ElfW(Nhdr));
      const char* desc = name + ((note->n_namesz + 3) & ~3u);
      if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 &&
          std::memcmp(name, "GNU", 4) == 0 && desc + note->n_descsz <= end) {
        id.assign(desc, note->n_descsz);
        return 1;
      }
      p = desc + ((note->n_descsz + 3) & ~3u);
    }
  }
  return 1;  // the program itself comes first: no later object is ours
}

}  // namespace

int64_t SystemWallClock() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

std::string ProgramIdentity() {
  std::string id;
  dl_iterate_phdr(BuildId, &id);
  if (!id.empty()) return "build " + id;
  // Without a build id, the program's file: a new build is a new file.
  struct stat info;
  if (stat("/proc/self/exe", &info) != 0) return "";
  std::string file = "file ";
  PutU64(file, static_cast<uint64_t>(info.st_dev));
  PutU64(file, static_cast<uint64_t>(info.st_ino));
  PutU64(file, static_cast<uint64_t>(info.st_size));
  PutU64(file, static_cast<uint64_t>(info.st_mtim.tv_sec));
  PutU64(file, static_cast<uint64_t>(info.st_mtim.tv_nsec));
  return file;
}

void WalkListingsCached(Platform& platform, ListingRecord& working,
                        const std::vector<ListingOutput*>& outputs, const std::string& renderKey,
                        CacheUse use, WallClock clock) {
  const int64_t now = clock();
  // A program without an identity cannot tell its blocks from another's.
  const bool known = !ProgramIdentity().empty();
  OldCache old(use == CacheUse::kCopy && known ? renderKey : std::string("\n"), outputs.size());
  NewCache next(renderKey);
  std::vector<std::string> blocks(outputs.size());
  // The working record is the last listing read, as the walk without a
  // cache leaves it, and a listing file without a line shows it: after
  // copied blocks it is read from the last copied listing's file.
  std::string lastCopied;
  IndexScanner index(Checked(platform));
  IndexEntry entry;
  while (index.Next(entry)) {
    const std::string record = RecordNumberText(entry);
    for (int n = 1; n <= entry.listingCount; ++n) {
      const std::string name = ListingFileName(record, n);
      struct stat info;
      const bool keyed =
          known && Files().Stat(name, info, true) == 0 && S_ISREG(info.st_mode);
      const FileKey key = keyed ? KeyOf(info) : FileKey{};
      const Entry* cached = keyed ? old.Find(entry, n) : nullptr;
      if (cached != nullptr && Settled(*cached, key, now)) {
        for (std::size_t i = 0; i < outputs.size(); ++i) outputs[i]->Place(cached->blocks[i]);
        next.Keep(old.frame());
        old.Next();
        lastCopied = name;
        continue;
      }
      if (cached != nullptr) old.Next();
      const bool taken = ReadListing(platform, name, working);
      if (!taken && !lastCopied.empty()) ReadListing(platform, lastCopied, working);
      lastCopied.clear();
      for (std::size_t i = 0; i < outputs.size(); ++i) {
        blocks[i].clear();
        outputs[i]->Block(entry, n, working, blocks[i]);
        outputs[i]->Place(blocks[i]);
      }
      // A file without a line shows the listing before it: not its own.
      if (keyed && taken) next.Add(entry, n, working.id, key, now, blocks);
    }
  }
  if (!lastCopied.empty()) ReadListing(platform, lastCopied, working);
  next.Finish();
}

void EachListingId(const std::function<void(const std::string& fileName,
                                           const std::string& id)>& each,
                   WallClock clock) {
  const int64_t now = clock();
  const bool known = !ProgramIdentity().empty();
  OldCache old("", known ? kAnyOutputs : 0);
  ListingRecord record;
  std::string id;
  IndexScanner index(Unchecked());
  IndexEntry entry;
  while (index.Next(entry)) {
    const std::string files = RecordNumberText(entry);
    for (int n = 1; n <= entry.listingCount; ++n) {
      const std::string name = ListingFileName(files, n);
      struct stat info;
      const bool keyed = known && Files().Stat(name, info, true) == 0 && S_ISREG(info.st_mode);
      const Entry* cached = keyed ? old.Find(entry, n) : nullptr;
      if (cached != nullptr && Settled(*cached, KeyOf(info), now)) {
        id.assign(cached->id);
        old.Next();
        each(name, id);
        continue;
      }
      if (cached != nullptr) old.Next();
      bool taken = false;
      if (TryReadListing(name, record, taken) && taken) each(name, record.id);
    }
  }
}

}  // namespace dialbook
