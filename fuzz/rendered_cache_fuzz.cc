// Dialbook.cache damaged in any way, and the walk that rewrites every output
// after a change. The installation (three owners' listings, every output
// Dialbook.ini can name) is written once; each input damages the cache the
// last walk left, which is the very cache of the outputs as they stand:
// the first byte picks how, the rest are bytes:
//   0: the rest is the whole cache;
//   1: the cache cut where the next two bytes say, the rest after it;
//   2: the rest written over the cache there;
//   3: the rest put in there.
// Nothing written over it or put in leaves the cache whole. Checked: never a crash, no output
// fails, and every output holds exactly what a walk that reads every
// listing file writes: a damaged cache is refused, never trusted, and a
// whole one gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bulletins/rewrite_bulletins.h"
#include "doorio/testing/fake_platform.h"
#include "fuzz_support.h"
#include "listings/door_file_names.h"

namespace {

using namespace dialbook;

const char* const kOutputFiles[] = {"Full.Bbs", "Short.Bbs", "full.ans", "short.ans",
                                    "full.txt", "short.txt", "list.html", "list.json"};

std::string Listing(const std::string& board, const std::string& more) {
  return board + "\r\nSysop\r\n212\r\n555-1234\r\n24h\r\nTown\r\n33.6\r\nY\r\nN\r\nY\r\nN\r\nY\r\n" +
         more + "\r\nSecond line\r\n";
}

// The clock an hour on: every file here is long settled, so a cache that
// holds together may be copied from.
int64_t Later() {
  static const int64_t later = SystemWallClock() + 3'600'000'000'000;
  return later;
}

DoorConfig Config() {
  DoorConfig config;
  config.fullBulletinPath = "Full.Bbs";
  config.shortBulletinPath = "Short.Bbs";
  config.hostBoardName = "Host";
  return config;
}

std::vector<std::string> Outputs() {
  std::vector<std::string> outputs;
  for (const char* name : kOutputFiles) outputs.push_back(fuzz::ReadWholeFile(name));
  return outputs;
}

void Walk(Rewrite when) {
  FakePlatform platform;
  ListingRecord working;
  for (const OutputWritten& written : RewriteBulletins(platform, Config(), working, when, Later)) {
    fuzz::Expect(written.failure.empty(), [&] { return written.what + ": " + written.failure; });
  }
  fuzz::ExpectEqual(platform.screen, "", "the walk's lines on the screen");
}

// What a walk that reads every listing writes, made once.
const std::vector<std::string>& Fresh() {
  static const std::vector<std::string> fresh = [] {
    fuzz::WriteWholeFile("Header.Ans", "[header]\r\n");
    fuzz::WriteWholeFile("Header.asc", "[header]\r\n");
    fuzz::WriteWholeFile("Dialbook.ini",
                         "[exports]\nansi_full = full.ans\nansi_short = short.ans\n"
                         "text_full = full.txt\ntext_short = short.txt\nhtml = list.html\n"
                         "json = list.json\n");
    fuzz::WriteWholeFile("Users.Idx",
                         "Ann\r\n57\r\n2\r\nBob\r\n8\r\n1\r\nCy\r\n9\r\n3\r\n~~~~\r\n");
    fuzz::WriteWholeFile("U57-1.BBS", Listing("Alpha", "Files & <doors>"));
    fuzz::WriteWholeFile("U57-2.BBS", Listing("Bravo", "\x82t\x82 \"quoted\""));
    fuzz::WriteWholeFile("U8-1.BBS", Listing("Charlie", "@X1F|07 codes"));
    fuzz::WriteWholeFile("U9-1.BBS", Listing("Delta", "One"));
    fuzz::WriteWholeFile("U9-2.BBS", Listing("Echo", "Two"));
    fuzz::WriteWholeFile("U9-3.BBS", Listing("Foxtrot", "Three"));
    Walk(Rewrite::kFromTheFiles);
    return Outputs();
  }();
  return fresh;
}

std::size_t At(std::string_view& rest, std::size_t size) {
  std::size_t at = 0;
  for (int i = 0; i < 2 && !rest.empty(); ++i) {
    at = at * 256 + static_cast<uint8_t>(rest[0]);
    rest.remove_prefix(1);
  }
  return at % (size + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::EnterWorkDirectory();
  const std::vector<std::string>& fresh = Fresh();
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string cache = fuzz::ReadWholeFile(kRenderedCacheFileName);
  switch (data[0] & 3) {
    case 0:
      cache = rest;
      break;
    case 1:
      cache.resize(At(rest, cache.size()));
      cache += rest;
      break;
    case 2: {
      const std::size_t at = At(rest, cache.size());
      cache.replace(at, rest.size(), rest);
      break;
    }
    default: {
      const std::size_t at = At(rest, cache.size());
      cache.insert(at, rest);
    }
  }
  fuzz::WriteWholeFile(kRenderedCacheFileName, cache);
  Walk(Rewrite::kAfterChange);
  const std::vector<std::string> outputs = Outputs();
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    fuzz::ExpectEqual(outputs[i], fresh[i], std::string(kOutputFiles[i]) + " after the walk");
  }
  return 0;
}
