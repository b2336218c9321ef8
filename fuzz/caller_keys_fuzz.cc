// A whole visit driven by any keys: the menu's keys, the pickers' numbers
// and pages, the form's fields, its flags and its confirmation, through the
// door as it starts (RunDoor on the fake platform, the real files beneath).
// The first input byte picks the caller (one with two listings, or a
// newcomer); the rest is the caller's keys, until they run out. (Set-up is
// left out: its answers name the paths the door writes, anywhere.)
// Checked after every visit, however it ended:
// - the index reads, every listing it counts is there and no other;
// - no change is left half-done (no journal, no Temp.Idx);
// - every listing holds only what a caller can type on the form: each field
//   printable ASCII within its length, each flag Y or N; and after them only
//   "Key: value" lines (the id the door gives it).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "doorio/program_end.h"
#include "doorio/testing/fake_platform.h"
#include "fuzz_support.h"
#include "listings/user_index.h"
#include "startup/door.h"

namespace {

using namespace dialbook;

std::string DropFile(const std::string& name, const std::string& record) {
  std::string text;
  for (int line = 1; line <= 52; ++line) {
    text += (line == 1 ? "COM1:" : line == 10 ? name : line == 20 ? "GR" : line == 26 ? record : "x");
    text += "\r\n";
  }
  return text;
}

std::string Listing(const std::string& name) {
  return name + "\r\nJoe\r\n212\r\n555-1234\r\n24h\r\nNYC\r\n28.8\r\nY\r\nN\r\nY\r\nN\r\nY\r\nFun\r\n\r\n";
}

void Install(bool newcomer) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    std::filesystem::remove_all(entry.path(), ignored);
  }
  std::filesystem::create_directory("nodes");
  fuzz::WriteWholeFile("Dbk.cfg", "nodes\r\nFull.txt\r\nShort.txt\r\nTest BBS\r\n0\r\n");
  fuzz::WriteWholeFile("nodes/DOOR.SYS", newcomer ? DropFile("Newcomer", "99")
                                                  : DropFile("Ann Smith", "57"));
  for (const char* screen : {"Header.ans", "Header.asc", "Menu.ans", "Menu.asc", "Enter.ans",
                             "Enter1.ans", "Cfig.ans"}) {
    fuzz::WriteWholeFile(screen, std::string("[") + screen + "]\r\n");
  }
  // The bulletins as an earlier change left them: an installation has them,
  // and a door that finds them spelled as it writes them looks no further.
  fuzz::WriteWholeFile("Full.txt", "[full]\r\n");
  fuzz::WriteWholeFile("Short.txt", "[short]\r\n");
  fuzz::WriteWholeFile("Users.Idx", "Ann Smith\r\n57\r\n2\r\nBob\r\n12\r\n1\r\n~~~~\r\n");
  fuzz::WriteWholeFile("U57-1.BBS", Listing("One"));
  fuzz::WriteWholeFile("U57-2.BBS", Listing("Two"));
  fuzz::WriteWholeFile("U12-1.BBS", Listing("Bob's"));
}

std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(bytes.substr(start));
      break;
    }
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

void CheckListing(const std::string& name) {
  // The 14 lines of the form, then after a Ctrl-Z the listing's "Key: value"
  // lines (its id), which the door writes itself.
  const std::string bytes = fuzz::ReadWholeFile(name);
  const std::size_t more = bytes.find('\x1a');
  for (const std::string& line : Lines(more == std::string::npos ? "" : bytes.substr(more + 1))) {
    const std::size_t colon = line.find(": ");
    fuzz::Expect(colon != std::string::npos && colon > 0 &&
                     line.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                            "0123456789-") == colon,
                 [&] {
                   return name + ": after the listing, a line that is no \"Key: value\": " +
                          fuzz::Escaped(line);
                 });
  }
  const std::vector<std::string> lines = Lines(bytes.substr(0, more));
  fuzz::Expect(lines.size() == 14,
               [&] { return name + " has " + std::to_string(lines.size()) + " lines"; });
  static const std::size_t kMost[14] = {30, 28, 3, 8, 18, 30, 14, 1, 1, 1, 1, 1, 47, 47};
  for (std::size_t i = 0; i < 14; ++i) {
    fuzz::Expect(lines[i].size() <= kMost[i], [&] {
      return name + " line " + std::to_string(i + 1) + " is longer than the form's item";
    });
    for (char ch : lines[i]) {
      fuzz::Expect(ch >= ' ' && ch <= '~', [&] {
        return name + " line " + std::to_string(i + 1) +
               " holds what no caller types: " + fuzz::Escaped(lines[i]);
      });
    }
    if (i >= 7 && i <= 11) {
      fuzz::Expect(lines[i] == "Y" || lines[i] == "N",
                   [&] { return name + ": a flag other than Y or N"; });
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::EnterWorkDirectory();
  if (size == 0 || size > 4096) return 0;
  const uint8_t selector = data[0];
  std::string keys(reinterpret_cast<const char*>(data + 1), size - 1);
  Install((selector & 1) != 0);

  FakePlatform platform;
  const DoorOptions options;
  platform.serialInput = keys;
  try {
    (void)RunDoor(platform, options);
  } catch (const FakeInputExhausted&) {
    // The keys ran out: the caller stopped typing.
  } catch (const ProgramEnded&) {
    // The visit ended the program (the idle limit, say).
  }

  fuzz::Expect(!std::filesystem::exists("Dialbook.jnl"), "a change was left half-done");
  fuzz::Expect(!std::filesystem::exists("Temp.Idx"), "Temp.Idx was left behind");
  fuzz::Expect(IndexProblem(PosixFiles()).empty(),
               [&] { return "the index does not read: " + IndexProblem(PosixFiles()); });
  std::set<std::string> counted;
  IndexScanner index(Unchecked(PosixFiles()));
  IndexEntry entry;
  while (index.Next(entry)) {
    for (int n = 1; n <= entry.listingCount; ++n) {
      const std::string name = "U" + entry.userRecord + "-" + std::to_string(n) + ".BBS";
      fuzz::Expect(std::filesystem::exists(name), [&] { return name + " is counted but missing"; });
      counted.insert(name);
      CheckListing(name);
    }
  }
  for (const auto& file : std::filesystem::directory_iterator(".")) {
    const std::string name = file.path().filename().string();
    if (name.size() > 4 && name[0] == 'U' && name.substr(name.size() - 4) == ".BBS") {
      fuzz::Expect(counted.count(name) != 0,
                   [&] { return name + " is there but no entry counts it"; });
    }
  }
  return 0;
}
