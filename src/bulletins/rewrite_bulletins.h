// After every change, by --rebuild and after a killed change: the two
// bulletins and every output Dialbook.ini names, written in one pass over
// the listings, under the change lock (the caller holds it).
#pragma once

#include <string>
#include <vector>

#include "doorio/file_system.h"
#include "bulletins/rendered_cache.h"
#include "doorio/door_context.h"
#include "doorio/platform.h"
#include "listings/listing_record.h"

namespace dialbook {

struct OutputWritten {
  std::string what;     // "full bulletin", "html output", ...
  std::string path;
  std::string failure;  // "" when written; the report line otherwise
};

enum class Rewrite {
  kAfterChange,
  kAfterKill,    // a killed door's half-written outputs are removed first
  kFromTheFiles, // every listing read, none copied from Dialbook.cache
};

// The bulletins stay as they always were, checked: a failure ends the
// program. A bulletin path that names one of the door's own files is not
// written, with one line. A failing output never stops the pass: one line on
// the local screen and standard error, and the next pass tries again. Reads
// into `working` every listing whose blocks Dialbook.cache does not hold as
// its file is now (`clock` tells the cache's times), and leaves the last
// listing in it. With `seen`, what the change found of the listings as it
// began (see ListingsSeen).
std::vector<OutputWritten> RewriteBulletins(Platform& platform, const DoorConfig& config,
                                            ListingRecord& working,
                                            Rewrite when = Rewrite::kAfterChange,
                                            WallClock clock = SystemWallClock,
                                            const ListingsSeen* seen = nullptr);

// What to tell the sysop at start and from --check: Dialbook.ini's problems
// and the bulletin paths that are refused.
std::vector<std::string> OutputProblems(FileSystem& files, const DoorConfig& config);

// Each of them in one line on the local screen and standard error.
void ReportOutputProblems(Platform& platform, const DoorConfig& config);

}  // namespace dialbook
