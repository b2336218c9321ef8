// One listing operation of the door, run in a generated installation for
// scripts/bench: "bulletins" rewrites both bulletins as an Add, Edit or
// Delete ends; "add" stores a new listing for the drop file's caller;
// "delete" deletes the caller's listing 1. The operations are the door's own,
// driven by scripted keys. On standard output go the moments (CLOCK_MONOTONIC,
// in nanoseconds) at which the bulletins began and the operation ended, so
// the script can tell the index change from the bulletins. "lookup" prints
// what one look-up of a name that is there in no spelling costs (the median
// of seven, in nanoseconds).
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bulletins/rewrite_bulletins.h"
#include "doorio/checked.h"
#include "doorio/door_context.h"
#include "doorio/drop_file.h"
#include "doorio/file_ops.h"
#include "doorio/file_system.h"
#include "listings/listing_record.h"
#include "scripted_platform.h"
#include "startup/config_file.h"
#include "store/add_listing.h"
#include "store/delete_listing.h"

namespace dialbook {
namespace {

// A whole new listing typed into the form, then "Y" at the question.
constexpr const char* kAddKeys =
    "Bench Board\rBench Sysop\r2125551234" "24 hours\rNew York, NY\rV.34 28800\rYNYNY"
    "Added by the benchmark\r\rY";
constexpr const char* kDeleteKeys = "1\r";

int64_t NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int64_t LookupNs() {
  std::vector<int64_t> times;
  for (int n = 0; n < 7; ++n) {
    const int64_t began = NowNs();
    (void)ResolveName(PosixFiles(), "No Such File.Bench");
    times.push_back(NowNs() - began);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

int Run(const std::string& operation, const std::string& home) {
  ScriptedPlatform platform;
  if (chdir(home.c_str()) != 0) Check(platform, errno, home);
  if (operation == "lookup") {
    std::printf("lookup %lld\n", static_cast<long long>(LookupNs()));
    return 0;
  }
  DoorConfig config;
  LoadConfig(platform, config);
  DoorContext context;
  ReadDropFile(platform, config.dropFilePath, context);
  ListingRecord working;

  // The file module's hook, which tests use to make calls fail, only notes
  // here when the full bulletin is created: the moment the bulletins begin.
  // It gets the name as the module resolved it, as found here beforehand.
  int64_t bulletinsBegan = 0;
  const std::string fullBulletin = ResolveName(PosixFiles(), config.fullBulletinPath);
  // The first new file beside the full bulletin marks the start.
  struct Watch : FileSystemLayer {
    Watch(const std::string& bulletin, int64_t& began)
        : FileSystemLayer(PosixFiles()), bulletin_(bulletin), began_(began) {}
    int Open(const std::string& path, int flags, unsigned mode) override {
      if ((flags & O_CREAT) != 0 && began_ == 0 && path.starts_with(bulletin_)) began_ = NowNs();
      return below_.Open(path, flags, mode);
    }
    std::string bulletin_;
    int64_t& began_;
  } watch(fullBulletin, bulletinsBegan);
  ScopedFiles watching(platform.Env(), watch);

  if (operation == "bulletins") {
    (void)RewriteBulletins(platform, config, working);  // and Dialbook.ini's outputs
  } else if (operation == "add") {
    platform.Script(kAddKeys);
    AddListing(platform, context, config, working);
  } else if (operation == "delete") {
    platform.Script(kDeleteKeys);
    DeleteListing(platform, context, config, working);
  } else {
    std::fprintf(stderr, "door_operation: unknown operation %s\n", operation.c_str());
    return 64;
  }
  const int64_t ended = NowNs();
  if (bulletinsBegan == 0) {
    std::fprintf(stderr, "door_operation: %s did not rewrite the bulletins\n", operation.c_str());
    return 70;
  }
  std::printf("bulletins %lld\nend %lld\n", static_cast<long long>(bulletinsBegan),
              static_cast<long long>(ended));
  return 0;
}

}  // namespace
}  // namespace dialbook

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: door_operation bulletins|add|delete|lookup DIR\n");
    return 64;
  }
  try {
    return dialbook::Run(argv[1], argv[2]);
  } catch (const dialbook::ProgramEnded& ended) {
    std::fprintf(stderr, "door_operation: the door ended with code %d\n", ended.exitCode);
    return ended.exitCode == 0 ? 70 : ended.exitCode;
  }
}
