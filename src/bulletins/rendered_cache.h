// Dialbook.cache: where the last walk put each listing in every output, so
// that a change reads only the listing files that changed since: the walk
// after a change copies the bytes of a listing whose file still has the key
// they were made from out of the output's old file (in runs of neighbours),
// and reads and renders any other.
//
// The cache is derived: nothing else depends on it, and a missing, foreign,
// cut-short or damaged cache, or an old output that is not the very file the
// cache was written with, only costs a walk that reads every file. The
// file, little-endian throughout:
//   "Dialbook rendered blocks 3\n", then frames: u32 length, u64 hash of
//   the payload, the payload, whose first byte says what it holds:
//   'K' str the key of the rendering (the program that made the blocks, the
//       outputs they were made for, in order, and their settings), u32 the
//       number of outputs
//   'E' one index entry, in the walk's order: str owner's record line, str
//       owner's name, u32 its listings, and for each of them
//         u8 1 when the listing's key follows (0: its file had no line, or
//           could not be looked at), then str the listing's stable id, v
//           device, v inode, v size, v change time (seconds, nanoseconds), v
//           the clock when the file was read;
//         for each output: v where its bytes begin, counted from the end of
//           the listing before it in that output, v how many, str the note
//           the output keeps beside them
//   'T' the outputs as they were written: for each, u64 device, inode, size,
//       modification and change time (seconds, nanoseconds)
//   and after the last frame, u32 that frame's whole length and "END\n".
// where str is a v length and the bytes, and v an unsigned number in
// seven-bit groups, the lowest first, the top bit set on all but the last.
// A frame that does not hold together ends what the cache is trusted for.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bulletins/listing_output.h"
#include "doorio/platform.h"
#include "listings/door_file_names.h"
#include "listings/listing_record.h"

namespace dialbook {


// The wall clock in nanoseconds since 1970, as file times are kept.
using WallClock = int64_t (*)();
int64_t SystemWallClock();

// A file's time stamps may be as coarse as this (FAT keeps two seconds): a
// file read less than this before it was last changed may have changed
// again with the same time, so its blocks are never copied.
inline constexpr int64_t kRacyNanoseconds = 2'000'000'000;

// What the blocks were made by: the program's own build (its build id, or
// its file when it has none), so that a new build of the door makes them
// again. Each caller adds what its outputs depend on.
std::string ProgramIdentity(FileSystem& files);

// What a change found of every listing as it began (EachListingId), for the
// walk at its end: which listings the cache held as their files were then,
// by their place in it, and which cache that was. The walk does not look
// again at a listing of a record the change leaves alone.
struct ListingsSeen {
  std::vector<bool> settled;
  // The cache file as it was read: the walk's must be the same.
  uint64_t cacheDevice = 0;
  uint64_t cacheInode = 0;
  int64_t cacheSize = -1;
  int64_t cacheChanged = 0;
  // The records whose listing files the change writes.
  std::vector<std::string> touched;
};

enum class CacheUse {
  kCopy,     // blocks of unchanged listings are copied from the cache
  kRebuild,  // every listing is read; the cache is made anew
};

// For every index entry in file order and each of its listings, hands each
// output its block (see ListingOutput) or the place of its bytes in the
// output's old file, then `finish` puts the outputs in place (true when all
// are), and the cache for the next walk is written. `renderKey` names
// everything beside the listing that the blocks depend on. Reading the index
// and the listings is checked; the cache's own failures only cost reading
// the listings.
void WalkListingsCached(Platform& platform, ListingRecord& working,
                        const std::vector<ListingOutput*>& outputs, const std::string& renderKey,
                        CacheUse use, const std::function<bool()>& finish,
                        WallClock clock = SystemWallClock, const ListingsSeen* seen = nullptr);

// Every counted listing's stable id ("" when it has none), in index order:
// from the cache where it holds the listing as its file is now, whatever
// outputs it was made for, and read from the file otherwise. A file that
// cannot be read, or holds no line, is left out. With `seen`, what was
// found of each listing the cache holds, for the walk at the change's end.
void EachListingId(FileSystem& files,
                   const std::function<void(const std::string& fileName,
                                            const std::string& id)>& each,
                   WallClock clock = SystemWallClock, ListingsSeen* seen = nullptr);

}  // namespace dialbook
