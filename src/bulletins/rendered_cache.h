// Dialbook.cache: the blocks every output made of each listing in the last
// walk, so that a change reads only the listing files that changed since:
// the walk after a change copies the blocks of a listing whose file still
// has the key they were made from, and reads and renders any other.
//
// The cache is derived: nothing else depends on it, and a missing, foreign,
// cut-short or damaged cache only costs a walk that reads every file. The
// file, little-endian throughout:
//   "Dialbook rendered blocks 2\n"
//   u32 length, the key of the rendering (the program that made the blocks
//     and the outputs they were made for, in order), u64 hash of the key
//   then one frame per listing, in the walk's order:
//     u32 length, u64 hash of the payload, the payload:
//       str owner's record line, str owner's name, u32 number among the
//       owner's, str the listing's stable id, u64 device, u64 inode, i64 size, i64 change time (seconds,
//       nanoseconds), i64 the clock when the file was read, u32 block count,
//       str each block (one per output)
//   where str is a u32 length and the bytes.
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
std::string ProgramIdentity();

enum class CacheUse {
  kCopy,     // blocks of unchanged listings are copied from the cache
  kRebuild,  // every listing is read; the cache is made anew
};

// For every index entry in file order and each of its listings, hands each
// output its block (see ListingOutput), then writes the cache for the next
// walk. `renderKey` names everything beside the listing that the blocks
// depend on. Reading the index and the listings is checked; the cache's own
// failures only cost reading the listings.
void WalkListingsCached(Platform& platform, ListingRecord& working,
                        const std::vector<ListingOutput*>& outputs, const std::string& renderKey,
                        CacheUse use, WallClock clock = SystemWallClock);

// Every counted listing's stable id ("" when it has none), in index order:
// from the cache where it holds the listing as its file is now, whatever
// outputs it was made for, and read from the file otherwise. A file that
// cannot be read, or holds no line, is left out.
void EachListingId(const std::function<void(const std::string& fileName,
                                           const std::string& id)>& each,
                   WallClock clock = SystemWallClock);

}  // namespace dialbook
