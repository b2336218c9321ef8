// In-process figures for scripts/bench, with Google Benchmark: the text
// reader over a big file and over one listing file, each beside the bare
// read calls on the same file; the form painted in Display and Enter mode;
// and ParseNumber.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "doorio/door_context.h"
#include "doorio/line_editor.h"
#include "doorio/text_file.h"
#include "form/listing_form.h"
#include "listings/listing_files.h"
#include "listings/listing_record.h"
#include "scripted_platform.h"

namespace dialbook {
namespace {

constexpr std::size_t kBigFileBytes = 8 << 20;

// The files read here, in a fresh directory removed at the end.
class Files {
 public:
  Files() {
    char pattern[] = "/tmp/dialbook-bench-XXXXXX";
    dir_ = mkdtemp(pattern);
    std::string big;
    for (int n = 0; big.size() < kBigFileBytes; ++n) {
      // Lines of 0 to 90 characters, as in listing files and display files.
      big += std::string(static_cast<std::size_t>(n * 37 % 91), static_cast<char>('A' + n % 26));
      big += "\r\n";
    }
    Write(bigFile(), big);
    Write(listingFile(),
          "Night Owl 12\r\nJoe Sysop\r\n212\r\n555-1234\r\n24 hours\r\nNew York, NY\r\n"
          "V.34 28800\r\nY\r\nN\r\nY\r\nN\r\nY\r\nFiles, doors and echo mail\r\nSince 1989\r\n");
  }
  ~Files() {
    std::remove(bigFile().c_str());
    std::remove(listingFile().c_str());
    rmdir(dir_.c_str());
  }
  std::string bigFile() const { return dir_ + "/Big.txt"; }
  std::string listingFile() const { return dir_ + "/U1-1.BBS"; }

 private:
  static void Write(const std::string& path, const std::string& bytes) {
    FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
  std::string dir_;
};

const Files& TheFiles() {
  static const Files files;
  return files;
}

void BM_TextReaderBigFile(benchmark::State& state) {
  const std::string path = TheFiles().bigFile();
  for (auto _ : state) {
    TextReader file(Unchecked(PosixFiles()));
    file.Open(path);
    std::size_t lines = 0;
    while (!file.AtEnd()) {
      benchmark::DoNotOptimize(file.ReadLine());
      ++lines;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBigFileBytes));
}
BENCHMARK(BM_TextReaderBigFile)->Unit(benchmark::kMillisecond);

// The floor: the same file read in the reader's block size, nothing looked at.
void BM_ReadCallsBigFile(benchmark::State& state) {
  const std::string path = TheFiles().bigFile();
  std::vector<char> block(32 * 1024);
  for (auto _ : state) {
    const int fd = open(path.c_str(), O_RDONLY);
    while (read(fd, block.data(), block.size()) > 0) {
    }
    close(fd);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBigFileBytes));
}
BENCHMARK(BM_ReadCallsBigFile)->Unit(benchmark::kMillisecond);

void BM_ReadListing(benchmark::State& state) {
  const std::string path = TheFiles().listingFile();
  ListingRecord record;
  for (auto _ : state) {
    TryReadListing(PosixFiles(), path, record);
    benchmark::DoNotOptimize(record);
  }
}
BENCHMARK(BM_ReadListing)->Unit(benchmark::kMicrosecond);

// The floor: what cat does with one listing file.
void BM_ReadCallsListing(benchmark::State& state) {
  const std::string path = TheFiles().listingFile();
  char block[32 * 1024];
  for (auto _ : state) {
    const int fd = open(path.c_str(), O_RDONLY);
    while (read(fd, block, sizeof block) > 0) {
    }
    close(fd);
  }
}
BENCHMARK(BM_ReadCallsListing)->Unit(benchmark::kMicrosecond);

ListingRecord FullListing() {
  ListingRecord record;
  record.boardName = "The Thirty Character Board Nam";
  record.sysopName = "Ann Smith";
  record.areaCode = "212";
  record.phoneNumber = "555-1234";
  record.hours = "24 hours";
  record.location = "New York, NY";
  record.modemInfo = "V.34 28800";
  record.hasDoors = record.hasCdRom = record.isFree = 'Y';
  record.description1 = "Files, doors, CD-ROMs and echo mail";
  record.description2 = "Since 1989";
  return record;
}

// The form as the caller's line gets it, byte by byte through DoorWrite.
void BM_ShowFormDisplay(benchmark::State& state) {
  ScriptedPlatform platform;
  DoorContext context;  // a remote caller on COM2
  ListingRecord record = FullListing();
  for (auto _ : state) ShowForm(platform, context, record, FieldMode::Display);
  state.SetBytesProcessed(static_cast<int64_t>(platform.bytesOut()));
}
BENCHMARK(BM_ShowFormDisplay)->Unit(benchmark::kMicrosecond);

void BM_ShowFormEnter(benchmark::State& state) {
  ScriptedPlatform platform;
  DoorContext context;
  ListingRecord record;
  const std::string keys =
      "Night Owl\rJoe\r2125551234" "24h\rNYC\r28.8\rYNYNY" "Files and doors\rSince 1989\r";
  for (auto _ : state) {
    platform.Script(keys);
    ShowForm(platform, context, record, FieldMode::Enter);
  }
  state.SetBytesProcessed(static_cast<int64_t>(platform.bytesOut()));
}
BENCHMARK(BM_ShowFormEnter)->Unit(benchmark::kMicrosecond);

// Answers the pickers get: a page number, a signed one, hex, text, too long.
void BM_ParseNumber(benchmark::State& state) {
  const char* const answers[] = {"7", "40", "  -12", "$7FFF", "x", "99999"};
  for (auto _ : state) {
    for (const char* answer : answers) benchmark::DoNotOptimize(ParseNumber(answer));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * std::size(answers)));
}
BENCHMARK(BM_ParseNumber);

}  // namespace
}  // namespace dialbook

BENCHMARK_MAIN();
