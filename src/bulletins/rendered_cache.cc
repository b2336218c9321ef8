#include "bulletins/rendered_cache.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "doorio/file_ops.h"
#include "doorio/file_system.h"
#include "listings/listing_files.h"
#include "listings/user_index.h"

namespace dialbook {
namespace {

constexpr std::string_view kMagic = "Dialbook rendered blocks 3\n";
constexpr std::string_view kEnd = "END\n";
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

void PutNumber(std::string& out, uint64_t v) {
  while (v >= 0x80) {
    out += static_cast<char>((v & 0x7f) | 0x80);
    v >>= 7;
  }
  out += static_cast<char>(v);
}

void PutString(std::string& out, std::string_view text) {
  PutNumber(out, text.size());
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
  uint64_t Number() {
    uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (rest_.empty()) break;
      const auto byte = static_cast<unsigned char>(rest_[0]);
      rest_.remove_prefix(1);
      v |= static_cast<uint64_t>(byte & 0x7f) << shift;
      if ((byte & 0x80) == 0) return v;
    }
    bad_ = true;
    return 0;
  }
  std::string_view Text() {
    const uint64_t size = Number();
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

// What a file is now, as the cache keys it. The change time cannot be set
// by any tool (a restore with the old modification time still changes it),
// and with the inode and size it tells a replaced file.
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

// An output as the walk left it: its key and its modification time too.
struct OutputKey {
  FileKey file;
  int64_t modifiedSeconds = 0;
  int64_t modifiedNanoseconds = 0;

  bool operator==(const OutputKey&) const = default;
};

OutputKey OutputKeyOf(const struct stat& info) {
  return {KeyOf(info), static_cast<int64_t>(info.st_mtim.tv_sec),
          static_cast<int64_t>(info.st_mtim.tv_nsec)};
}

// Where one output holds a listing's bytes.
struct Placed {
  uint64_t offset = 0;
  uint64_t size = 0;
  std::string_view note;
};

// One listing of an index entry's frame.
struct Entry {
  bool kept = false;  // the key and id are there
  std::string_view id;
  FileKey key;
  int64_t readAt = 0;
  int64_t place = 0;  // among all the listings of the walk that wrote it
  std::vector<Placed> outputs;
};

void PutFrame(std::string& out, char type, std::string_view payload) {
  PutU32(out, static_cast<uint32_t>(payload.size() + 1));
  std::string typed(1, type);
  typed += payload;
  PutU64(out, Hash(typed));
  out += typed;
}

constexpr std::size_t kAnyOutputs = static_cast<std::size_t>(-1);

// Whether the entry holds the listing as its file is now: the same key, read
// a tick after the file last changed, and by a clock that has not since gone
// back.
bool Settled(const Entry& cached, const FileKey& key, int64_t now) {
  return cached.kept && cached.key == key && cached.readAt <= now &&
         key.changed() < cached.readAt - kRacyNanoseconds;
}

// The last walk's cache, read in step with this walk: never held whole.
class OldCache {
 public:
  // The cache made for `renderKey` and these outputs, each of whose old
  // files must be the very one the cache was written with; with none (and
  // kAnyOutputs), the cache whatever it was made for, for the ids.
  OldCache(FileSystem& files, const std::string& renderKey,
           const std::vector<ListingOutput*>* outputs)
      : files_(files), outputs_(outputs != nullptr ? outputs->size() : kAnyOutputs) {
    fd_ = files_.Open(kRenderedCacheFileName, O_RDONLY | O_NONBLOCK, 0);
    if (fd_ < 0) return;
    struct stat info;
    if (files_.Fstat(fd_, info) != 0 || !S_ISREG(info.st_mode)) return;
    file_ = KeyOf(info);
    if (outputs != nullptr && !OldOutputsMatch(*outputs, info.st_size)) return;
    std::string_view magic;
    if (!Take(kMagic.size(), magic) || magic != kMagic) return;
    if (!NextFrame() || type_ != 'K') return;
    Fields head(payloads_[nextSlot_]);
    const std::string_view key = head.Text();
    const uint64_t count = head.U(4);
    if (!head.ok() || !head.done()) return;
    if (outputs != nullptr && (key != renderKey || count != outputs_)) return;
    count_ = count;
    ends_.assign(count_, 0);
    usable_ = true;
    Advance();
  }

  ~OldCache() {
    for (const int fd : old_) {
      if (fd >= 0) (void)files_.Close(fd);
    }
    if (fd_ >= 0) (void)files_.Close(fd_);
  }

  // The cache file as it was opened.
  const FileKey& file() const { return file_; }
  bool SameAs(const ListingsSeen& seen) const {
    return file_.device == seen.cacheDevice && file_.inode == seen.cacheInode &&
           file_.size == seen.cacheSize && file_.changed() == seen.cacheChanged;
  }

  // The descriptor of each output's old file, for copying.
  const std::vector<int>& oldFiles() const { return old_; }

  // The listing `number` of `owner`, advancing past frames of owners this
  // walk no longer has; null when there is none. Frames are in the index's
  // order, which keeps its entries in place and adds new ones at the end. An
  // index put in another order only costs reading the files.
  const Entry* Find(const IndexEntry& owner, int number) {
    if (number == 1) {
      while (usable_ && !(record_ == owner.userRecord && name_ == owner.userName)) Advance();
      matched_ = usable_;
      if (usable_) Advance();  // the next frame is read now: this one's stays
    }
    if (!matched_ || number < 1 || static_cast<std::size_t>(number) > current_.size()) {
      return nullptr;
    }
    return &current_[number - 1];
  }

 private:
  FileSystem& files_;
  // Whether each output's old file is the one the cache's last frame names.
  bool OldOutputsMatch(const std::vector<ListingOutput*>& outputs, off_t size) {
    char end[8];
    if (size < static_cast<off_t>(kMagic.size() + sizeof end)) return false;
    if (files_.ReadAt(fd_, end, sizeof end, static_cast<long>(size - sizeof end)) != 8 ||
        std::string_view(end + 4, 4) != kEnd) {
      return false;
    }
    const uint64_t length = Fields(std::string_view(end, 4)).U(4);
    if (length < 13 || length > kMaxFrame ||
        static_cast<off_t>(length + sizeof end + kMagic.size()) > size) {
      return false;
    }
    std::string frame(length, '\0');
    if (files_.ReadAt(fd_, frame.data(), length,
                       static_cast<long>(size - sizeof end - length)) != static_cast<long>(length)) {
      return false;
    }
    Fields head(frame);
    const uint64_t payload = head.U(4);
    const uint64_t hash = head.U(8);
    const std::string_view typed = std::string_view(frame).substr(12);
    if (payload != typed.size() || Hash(typed) != hash || typed[0] != 'T') return false;
    Fields keys(typed.substr(1));
    for (ListingOutput* output : outputs) {
      OutputKey key;
      key.file.device = keys.U(8);
      key.file.inode = keys.U(8);
      key.file.size = static_cast<int64_t>(keys.U(8));
      key.modifiedSeconds = static_cast<int64_t>(keys.U(8));
      key.modifiedNanoseconds = static_cast<int64_t>(keys.U(8));
      key.file.changedSeconds = static_cast<int64_t>(keys.U(8));
      key.file.changedNanoseconds = static_cast<int64_t>(keys.U(8));
      // The file looked at by its name, as the walk that wrote it did; the
      // one opened must be that file.
      const std::string path = output->OldFile();
      struct stat named, opened;
      if (!keys.ok() || path.empty() || files_.Stat(path, named, true) != 0 ||
          !S_ISREG(named.st_mode) || !(OutputKeyOf(named) == key)) {
        return false;
      }
      const int fd = files_.Open(path, O_RDONLY | O_NONBLOCK, 0);
      old_.push_back(fd);
      if (fd < 0 || files_.Fstat(fd, opened) != 0 || opened.st_dev != named.st_dev ||
          opened.st_ino != named.st_ino) {
        return false;
      }
    }
    return keys.ok() && keys.done();
  }

  // The next `size` bytes of the file, as a view valid until the next call.
  bool Take(std::size_t size, std::string_view& bytes) {
    while (buffer_.size() - position_ < size) {
      if (position_ > 0) {
        buffer_.erase(0, position_);
        position_ = 0;
      }
      const std::size_t had = buffer_.size();
      const std::size_t want = size - had > kChunk ? size - had : kChunk;
      buffer_.resize(had + want);
      const long got = files_.Read(fd_, buffer_.data() + had, want);
      buffer_.resize(had + (got > 0 ? static_cast<std::size_t>(got) : 0));
      if (got <= 0) return false;
    }
    bytes = std::string_view(buffer_).substr(position_, size);
    position_ += size;
    return true;
  }

  // The next frame's type and payload (a copy: views into the buffer last
  // only until the next Take).
  bool NextFrame() {
    std::string_view head;
    if (!Take(12, head)) return false;
    Fields fields(head);
    const uint64_t size = fields.U(4);
    const uint64_t hash = fields.U(8);
    if (size < 1 || size > kMaxFrame) return false;
    std::string_view typed;
    if (!Take(size, typed) || Hash(typed) != hash) return false;
    type_ = typed[0];
    payloads_[nextSlot_].assign(typed.data() + 1, typed.size() - 1);
    return true;
  }

  // Reads the next index entry's frame into the current one's place, once
  // the current one is no longer wanted.
  void Advance() {
    std::swap(current_, next_);
    nextSlot_ ^= 1;  // the current frame's views point into the other
    if (!usable_) return;
    usable_ = false;
    if (!NextFrame() || type_ != 'E') return;
    Fields read(payloads_[nextSlot_]);
    record_ = read.Text();
    name_ = read.Text();
    const uint64_t count = read.U(4);
    if (!read.ok() || count > kMaxFrame) return;
    next_.resize(count);
    for (Entry& entry : next_) {
      entry.kept = read.U(1) == 1;
      if (entry.kept) {
        entry.id = read.Text();
        entry.key.device = read.Number();
        entry.key.inode = read.Number();
        entry.key.size = static_cast<int64_t>(read.Number());
        entry.key.changedSeconds = static_cast<int64_t>(read.Number());
        entry.key.changedNanoseconds = static_cast<int64_t>(read.Number());
        entry.readAt = static_cast<int64_t>(read.Number());
      }
      entry.place = place_++;
      const std::size_t outputs = outputs_ == kAnyOutputs ? count_ : outputs_;
      entry.outputs.resize(outputs);
      for (std::size_t i = 0; i < outputs; ++i) {
        Placed& placed = entry.outputs[i];
        placed.offset = ends_[i] + read.Number();
        placed.size = read.Number();
        placed.note = read.Text();
        ends_[i] = placed.offset + placed.size;
      }
      if (!read.ok()) return;
    }
    if (!read.done()) return;
    usable_ = true;
  }

  std::size_t outputs_;
  std::size_t count_ = 0;
  int fd_ = -1;
  FileKey file_;
  std::vector<int> old_;
  std::string buffer_;
  std::size_t position_ = 0;
  char type_ = 0;
  // The frames of `next_` and `current_`, which their views point into.
  std::string payloads_[2];
  int nextSlot_ = 0;
  std::string_view record_, name_;  // the owner of `next_`
  std::vector<Entry> current_, next_;
  std::vector<uint64_t> ends_;  // each output's end of the last listing read
  int64_t place_ = 0;
  bool matched_ = false;
  bool usable_ = false;
};

// The cache for the next walk, written beside the old one and put in its
// place once the outputs are. It is not flushed to disk: a cache torn by a
// power cut fails its hashes, and one whose outputs did not reach the disk
// names files that are not there.
class NewCache {
 public:
  NewCache(FileSystem& files, const std::string& renderKey, std::size_t outputs)
      : files_(files), ends_(outputs, 0) {
    staged_ = std::string(kRenderedCacheFileName) + std::string(kReplacementMark) + "blocks";
    (void)files_.Unlink(staged_);  // a killed walk's, under the lock we hold
    fd_ = files_.Open(staged_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (fd_ < 0) return;
    buffer_ += kMagic;
    payload_.clear();
    PutString(payload_, renderKey);
    PutU32(payload_, static_cast<uint32_t>(outputs));
    PutFrame(buffer_, 'K', payload_);
  }

  ~NewCache() {
    if (fd_ < 0) return;
    (void)files_.Close(fd_);
    (void)files_.Unlink(staged_);  // not finished: the next walk reads the files
  }

  void BeginEntry(const IndexEntry& owner) {
    payload_.clear();
    PutString(payload_, owner.userRecord);
    PutString(payload_, owner.userName);
    PutU32(payload_, static_cast<uint32_t>(owner.listingCount > 0 ? owner.listingCount : 0));
  }

  // The next listing of the entry: with its key when `key` is given.
  void Add(const FileKey* key, std::string_view id, int64_t readAt,
           const std::vector<ListingOutput*>& outputs, const std::vector<std::string_view>& notes) {
    payload_ += static_cast<char>(key != nullptr ? 1 : 0);
    if (key != nullptr) {
      PutString(payload_, id);
      PutNumber(payload_, key->device);
      PutNumber(payload_, key->inode);
      PutNumber(payload_, static_cast<uint64_t>(key->size));
      PutNumber(payload_, static_cast<uint64_t>(key->changedSeconds));
      PutNumber(payload_, static_cast<uint64_t>(key->changedNanoseconds));
      PutNumber(payload_, static_cast<uint64_t>(readAt));
    }
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      const uint64_t at = outputs[i]->placedAt();
      PutNumber(payload_, at - ends_[i]);
      PutNumber(payload_, outputs[i]->placedSize());
      PutString(payload_, notes[i]);
      ends_[i] = at + outputs[i]->placedSize();
    }
  }

  void EndEntry() {
    if (fd_ < 0) return;
    PutFrame(buffer_, 'E', payload_);
    if (buffer_.size() >= 4 * kChunk) Flush();
  }

  // With the outputs in place: their keys, and the cache in its place. An
  // output that is not a file of its own cannot be copied from.
  void Finish(const std::vector<ListingOutput*>& outputs) {
    if (fd_ < 0) return;
    payload_.clear();
    for (ListingOutput* output : outputs) {
      const std::string path = output->OldFile();
      struct stat info;
      if (path.empty() || files_.Stat(path, info, true) != 0 || !S_ISREG(info.st_mode)) {
        return;  // the destructor drops it
      }
      const OutputKey key = OutputKeyOf(info);
      PutU64(payload_, key.file.device);
      PutU64(payload_, key.file.inode);
      PutU64(payload_, static_cast<uint64_t>(key.file.size));
      PutU64(payload_, static_cast<uint64_t>(key.modifiedSeconds));
      PutU64(payload_, static_cast<uint64_t>(key.modifiedNanoseconds));
      PutU64(payload_, static_cast<uint64_t>(key.file.changedSeconds));
      PutU64(payload_, static_cast<uint64_t>(key.file.changedNanoseconds));
    }
    const std::size_t before = buffer_.size();
    PutFrame(buffer_, 'T', payload_);
    PutU32(buffer_, static_cast<uint32_t>(buffer_.size() - before));
    buffer_ += kEnd;
    Flush();
    const int fd = fd_;
    fd_ = -1;
    if (failed_ || files_.Close(fd) != 0 ||
        files_.Rename(staged_, kRenderedCacheFileName) != 0) {
      (void)files_.Unlink(staged_);  // the old cache stays; its keys reject the new outputs
    }
  }

 private:
  FileSystem& files_;
  void Flush() {
    std::size_t done = 0;
    while (!failed_ && done < buffer_.size()) {
      const long put = files_.Write(fd_, buffer_.data() + done, buffer_.size() - done);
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
  std::vector<uint64_t> ends_;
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

std::string ProgramIdentity(FileSystem& files) {
  std::string id;
  dl_iterate_phdr(BuildId, &id);
  if (!id.empty()) return "build " + id;
  // Without a build id, the program's file: a new build is a new file.
  struct stat info;
  if (files.Stat("/proc/self/exe", info, true) != 0) return "";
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
                        CacheUse use, const std::function<bool()>& finish, WallClock clock,
                        const ListingsSeen* seen) {
  const int64_t now = clock();
  // A program without an identity cannot tell its blocks from another's.
  FileSystem& files = platform.Env().Files();
  const bool known = !ProgramIdentity(files).empty();
  OldCache old(files, use == CacheUse::kCopy && known ? renderKey : std::string("\n"), &outputs);
  const std::vector<int>& oldFiles = old.oldFiles();
  NewCache next(files, renderKey, outputs.size());
  std::vector<std::string> blocks(outputs.size());
  std::vector<std::string_view> notes(outputs.size());
  // The working record is the last listing read, as the walk without a
  // cache leaves it, and a listing file without a line shows it: after
  // copied blocks it is read from the last copied listing's file.
  std::string lastCopied;
  // Listings found as the cache holds them when the change began, of
  // records it does not write, are not looked at again.
  const bool seenHere = seen != nullptr && old.SameAs(*seen);
  IndexScanner index(Checked(platform));
  IndexEntry entry;
  while (index.Next(entry)) {
    const std::string record = RecordNumberText(entry);
    const bool untouched =
        seenHere && std::find(seen->touched.begin(), seen->touched.end(), record) ==
                        seen->touched.end();
    next.BeginEntry(entry);
    for (int n = 1; n <= entry.listingCount; ++n) {
      const std::string name = ListingFileName(record, n);
      const Entry* cached = known ? old.Find(entry, n) : nullptr;
      const bool settledThen = untouched && cached != nullptr && cached->kept &&
                               static_cast<std::size_t>(cached->place) < seen->settled.size() &&
                               seen->settled[cached->place];
      // Looked at before it is read only when the cache holds it: the key
      // of a file read is what fstat gives of the file opened.
      struct stat info;
      bool keyed = settledThen || (cached != nullptr && files.Stat(name, info, true) == 0 &&
                                   S_ISREG(info.st_mode));
      FileKey key = settledThen ? cached->key : keyed ? KeyOf(info) : FileKey{};
      if (cached != nullptr && keyed && (settledThen || Settled(*cached, key, now))) {
        for (std::size_t i = 0; i < outputs.size(); ++i) {
          const Placed& placed = cached->outputs[i];
          outputs[i]->PlaceKept(oldFiles[i], cached->place, placed.offset, placed.size,
                                placed.note);
          notes[i] = placed.note;
        }
        next.Add(&cached->key, cached->id, cached->readAt, outputs, notes);
        lastCopied = name;
        continue;
      }
      struct stat opened;
      opened.st_mode = 0;
      const bool taken = ReadListing(platform, name, working, keyed ? nullptr : &opened);
      if (!keyed && known && S_ISREG(opened.st_mode)) {
        keyed = true;
        key = KeyOf(opened);
      }
      if (!taken && !lastCopied.empty()) ReadListing(platform, lastCopied, working);
      lastCopied.clear();
      for (std::size_t i = 0; i < outputs.size(); ++i) {
        blocks[i].clear();
        outputs[i]->Block(entry, n, working, blocks[i]);
        outputs[i]->Place(blocks[i]);
        notes[i] = outputs[i]->Note(blocks[i]);
      }
      // A file without a line shows the listing before it: not its own.
      next.Add(keyed && taken ? &key : nullptr, working.id, now, outputs, notes);
    }
    next.EndEntry();
  }
  if (!lastCopied.empty()) ReadListing(platform, lastCopied, working);
  if (finish()) next.Finish(outputs);
}

void EachListingId(FileSystem& files,
                   const std::function<void(const std::string& fileName,
                                            const std::string& id)>& each,
                   WallClock clock, ListingsSeen* seen) {
  const int64_t now = clock();
  const bool known = !ProgramIdentity(files).empty();
  OldCache old(files, "", nullptr);
  if (seen != nullptr) {
    seen->settled.clear();
    seen->cacheDevice = old.file().device;
    seen->cacheInode = old.file().inode;
    seen->cacheSize = old.file().size;
    seen->cacheChanged = old.file().changed();
  }
  ListingRecord record;
  std::string id;
  IndexScanner index(Unchecked(files));
  IndexEntry entry;
  while (index.Next(entry)) {
    const std::string number = RecordNumberText(entry);
    for (int n = 1; n <= entry.listingCount; ++n) {
      const std::string name = ListingFileName(number, n);
      struct stat info;
      const Entry* cached = known ? old.Find(entry, n) : nullptr;
      const bool keyed =
          cached != nullptr && files.Stat(name, info, true) == 0 && S_ISREG(info.st_mode);
      if (keyed && Settled(*cached, KeyOf(info), now)) {
        // A listing with no id is given one now: its file changes.
        if (seen != nullptr && !cached->id.empty()) {
          if (seen->settled.size() <= static_cast<std::size_t>(cached->place)) {
            seen->settled.resize(cached->place + 1);
          }
          seen->settled[cached->place] = true;
        }
        id.assign(cached->id);
        each(name, id);
        continue;
      }
      bool taken = false;
      if (TryReadListing(files, name, record, taken) && taken) each(name, record.id);
    }
  }
}

}  // namespace dialbook
