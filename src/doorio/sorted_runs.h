// Records of a fixed size sorted in bounded room, for the commands that
// must put every listing in an order of their own: the records are held a
// run at a time, each full run sorted and written to an unnamed scratch
// file in the installation (gone when it is closed, or when the program is
// killed; in TMPDIR for a user who may not write the installation), and
// the runs merged as they are read back. Room: one run, and a block of each
// run while merging.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "doorio/file_system.h"

namespace dialbook {

// The scratch file under SortedRuns: bytes appended, then read back from
// any offset.
class ScratchFile {
 public:
  ScratchFile(FileSystem& files, std::string dir) : files_(files), dir_(std::move(dir)) {}
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // 0 or the errno of the failed call (the file is made at the first).
  int Append(const void* bytes, std::size_t size);
  // Up to `size` bytes from `offset`: the count read, or -errno.
  long ReadAt(void* bytes, std::size_t size, std::size_t offset);
  std::size_t size() const { return size_; }

 private:
  FileSystem& files_;
  std::string dir_;
  int fd_ = -1;
  std::size_t size_ = 0;
};

template <typename Record, typename Less = std::less<Record>>
class SortedRuns {
  static_assert(std::is_trivially_copyable_v<Record>);

 public:
  // A run of `runRecords` records (at least 2) is the room held while adding.
  SortedRuns(FileSystem& files, std::string dir = ".", std::size_t runRecords = 8192,
             Less less = Less())
      : scratch_(files, std::move(dir)), runRecords_(std::max<std::size_t>(runRecords, 2)),
        less_(less) {
    held_.reserve(std::min<std::size_t>(runRecords_, 8192));
  }

  // 0, or the errno of a failed write of the scratch file.
  int Add(const Record& record) {
    held_.push_back(record);
    return held_.size() == runRecords_ ? WriteRun() : 0;
  }

  // Every record added, in order; equal ones in the order they were added.
  // 0, or the errno of a failed write or read of the scratch file.
  int Each(const std::function<void(const Record&)>& each) {
    if (runs_.empty()) {
      std::stable_sort(held_.begin(), held_.end(), less_);
      for (const Record& record : held_) each(record);
      return 0;
    }
    if (const int error = WriteRun(); error != 0) return error;
    std::vector<Record>().swap(held_);
    // A block of each run, its next record first in `heads`.
    const std::size_t block = std::max<std::size_t>(runRecords_ / (runs_.size() + 1), 1);
    std::vector<Cursor> cursors(runs_.size());
    for (std::size_t r = 0; r < runs_.size(); ++r) {
      cursors[r].next = runs_[r].first;
      cursors[r].end = runs_[r].second;
      cursors[r].records.reserve(block);
      if (const int error = Fill(cursors[r], block); error != 0) return error;
    }
    for (;;) {
      // The smallest head; of equal ones, the earliest run's (added first).
      Cursor* least = nullptr;
      for (Cursor& cursor : cursors) {
        if (cursor.at == cursor.records.size()) continue;
        if (least == nullptr || less_(cursor.records[cursor.at], least->records[least->at])) {
          least = &cursor;
        }
      }
      if (least == nullptr) return 0;
      each(least->records[least->at]);
      if (++least->at == least->records.size()) {
        if (const int error = Fill(*least, block); error != 0) return error;
      }
    }
  }

 private:
  struct Cursor {
    std::vector<Record> records;
    std::size_t at = 0;
    std::size_t next = 0;  // scratch offsets of the run's rest
    std::size_t end = 0;
  };

  int WriteRun() {
    if (held_.empty()) return 0;
    std::stable_sort(held_.begin(), held_.end(), less_);
    const std::size_t start = scratch_.size();
    if (const int error = scratch_.Append(held_.data(), held_.size() * sizeof(Record));
        error != 0) {
      return error;
    }
    runs_.emplace_back(start, scratch_.size());
    held_.clear();
    return 0;
  }

  int Fill(Cursor& cursor, std::size_t block) {
    cursor.records.clear();
    cursor.at = 0;
    const std::size_t want = std::min(block, (cursor.end - cursor.next) / sizeof(Record));
    cursor.records.resize(want);
    std::size_t done = 0;
    char* bytes = reinterpret_cast<char*>(cursor.records.data());
    while (done < want * sizeof(Record)) {
      const long got = scratch_.ReadAt(bytes + done, want * sizeof(Record) - done, cursor.next + done);
      if (got < 0) return static_cast<int>(-got);
      if (got == 0) return EIO;  // the scratch file is shorter than written
      done += static_cast<std::size_t>(got);
    }
    cursor.next += done;
    return 0;
  }

  ScratchFile scratch_;
  std::size_t runRecords_;
  Less less_;
  std::vector<Record> held_;
  std::vector<std::pair<std::size_t, std::size_t>> runs_;  // scratch offsets
};

}  // namespace dialbook
