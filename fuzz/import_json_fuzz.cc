// The --import JSON in any state. The first input byte picks the size of
// the pieces the streaming reader is handed; the rest is the document.
// Checked:
// - read as it streams, in pieces of any size, the document gives what it
//   gives read whole: the same listings and the same problems;
// - each problem is one line that holds no control byte (names from the
//   file are shown as --list shows them), and there are at most the stated
//   number of them and one more that counts the rest;
// - a document read without problems gives listings a caller could have
//   typed: every field printable ASCII or CP437 within its length on the
//   form, flags Y or N, an owner's name that is a line and not the end mark,
//   a record from 0 to 32767; written again as a document of the export's
//   schema, they read back the same;
// - its owners checked against an index, each problem is one line too, and
//   without problems every listing is numbered among its owner's;
// - a limit below the document's size refuses it.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "doorio/decoders/cp437.h"
#include "doorio/program_end.h"
#include "fuzz_support.h"
#include "listings/import_file.h"
#include "listings/import_owners.h"

namespace {

using namespace dialbook;

void ExpectLines(const std::vector<std::string>& problems, const std::string& what) {
  for (const std::string& line : problems) {
    for (char ch : line) {
      const auto byte = static_cast<uint8_t>(ch);
      fuzz::Expect(byte >= 0x20 && byte != 0x7F, [&] {
        return what + ": a problem holds a control byte: " + fuzz::Escaped(line);
      });
    }
  }
  fuzz::Expect(problems.size() <= kMostFaultLines + 1,
               [&] { return what + ": more problems than stated"; });
}

struct Streamed {
  ImportRead read;
  std::vector<ImportedListing> listings;
};

Streamed Stream(std::string_view document, std::size_t piece, long limit) {
  Streamed result;
  std::size_t at = 0;
  const ImportSource source = [&](char* buffer, std::size_t size) -> long {
    const std::size_t n = std::min({size, piece, document.size() - at});
    std::copy_n(document.data() + at, n, buffer);
    at += n;
    return static_cast<long>(n);
  };
  try {
    result.read = ReadImportFile(
        source, [&](ImportedListing&& listing) { result.listings.push_back(std::move(listing)); },
        limit);
  } catch (const ProgramEnded& end) {
    fuzz::Fail("reading an import ended the program with " + std::to_string(end.exitCode));
  }
  return result;
}

bool SameListings(const std::vector<ImportedListing>& a, const std::vector<ImportedListing>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].ownerName != b[i].ownerName || a[i].ownerRecord != b[i].ownerRecord ||
        !(a[i].listing == b[i].listing)) {
      return false;
    }
  }
  return true;
}

// CP437 text as the export writes it: Unicode in UTF-8.
std::string Unicode(const std::string& cp437) {
  std::string out;
  for (char ch : cp437) {
    const auto byte = static_cast<uint8_t>(ch);
    if (byte < 0x80) out.push_back(ch);
    else AppendCp437Glyph(out, byte);
  }
  return out;
}

void ExpectTypeable(const ImportedListing& imported) {
  const ListingRecord& l = imported.listing;
  const std::pair<const std::string*, std::size_t> fields[] = {
      {&l.boardName, 30}, {&l.sysopName, 28}, {&l.areaCode, 3},      {&l.phoneNumber, 8},
      {&l.hours, 18},     {&l.location, 30},  {&l.modemInfo, 14},    {&l.description1, 47},
      {&l.description2, 47}};
  for (const auto& [field, most] : fields) {
    fuzz::Expect(field->size() <= most, [field = field] {
      return "a field longer than the form's: " + fuzz::Escaped(*field);
    });
    for (char ch : *field) {
      const auto byte = static_cast<uint8_t>(ch);
      fuzz::Expect(byte >= 0x20 && byte != 0x7F,
                   [field = field] { return "a field holds a control: " + fuzz::Escaped(*field); });
    }
  }
  for (char flag : {l.hasDoors, l.hasFiles, l.hasCdRom, l.hasFidoNet, l.isFree}) {
    fuzz::Expect(flag == 'Y' || flag == 'N', "a flag other than Y or N");
  }
  const std::string& name = imported.ownerName;
  const bool endMark =
      name.rfind("~~~~", 0) == 0 && name.find_first_not_of(" \t", 4) == std::string::npos;
  fuzz::Expect(!name.empty() && name.find_first_of("\r\n\x1a") == std::string::npos && !endMark,
               [&] { return "an owner's name the index cannot hold: " + fuzz::Escaped(name); });
  fuzz::Expect(imported.ownerRecord >= 0, "a record below 0");
}

std::string Document(const std::vector<ImportedListing>& listings) {
  nlohmann::json list = nlohmann::json::array();
  for (const ImportedListing& imported : listings) {
    const ListingRecord& l = imported.listing;
    list.push_back({{"ownerName", Unicode(imported.ownerName)},
                    {"ownerRecord", imported.ownerRecord},
                    {"boardName", Unicode(l.boardName)},
                    {"sysopName", Unicode(l.sysopName)},
                    {"areaCode", Unicode(l.areaCode)},
                    {"phoneNumber", Unicode(l.phoneNumber)},
                    {"hours", Unicode(l.hours)},
                    {"location", Unicode(l.location)},
                    {"modemInfo", Unicode(l.modemInfo)},
                    {"hasDoors", l.hasDoors == 'Y'},
                    {"hasFiles", l.hasFiles == 'Y'},
                    {"hasCdRom", l.hasCdRom == 'Y'},
                    {"hasFidoNet", l.hasFidoNet == 'Y'},
                    {"isFree", l.isFree == 'Y'},
                    {"description1", Unicode(l.description1)},
                    {"description2", Unicode(l.description2)}});
  }
  return nlohmann::json{{"board", "Host"}, {"listings", list}}.dump();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 64;
  const std::string_view document(reinterpret_cast<const char*>(data + 1), size - 1);

  const ImportFile whole = ParseImportFile(document);
  ExpectLines(whole.problems, "read whole");
  const Streamed streamed = Stream(document, piece, kMaxImportBytes);
  ExpectLines(streamed.read.problems, "streamed");
  fuzz::Expect(streamed.read.problems == whole.problems, [&] {
    return "streamed in pieces of " + std::to_string(piece) + ", the problems differ";
  });
  fuzz::Expect(streamed.read.error == 0, "a source that cannot fail failed");
  if (whole.problems.empty()) {
    fuzz::Expect(SameListings(streamed.listings, whole.listings), [&] {
      return "streamed in pieces of " + std::to_string(piece) + ", the listings differ";
    });
    for (const ImportedListing& listing : whole.listings) ExpectTypeable(listing);
    const std::string again = Document(whole.listings);
    const ImportFile reread = ParseImportFile(again);
    fuzz::Expect(reread.problems.empty(), [&] {
      return "the listings written again do not read: " +
             (reread.problems.empty() ? "" : reread.problems[0]);
    });
    fuzz::Expect(SameListings(reread.listings, whole.listings),
                 "the listings written again read back otherwise");
    // The owners counted and checked against an index, as --import does.
    const std::vector<IndexEntry> index = {{"Ann Smith", "57", "2", 2}, {"Bob", "12", "32767", 32767}};
    ImportOwners owners;
    for (std::size_t i = 0; i < whole.listings.size(); ++i) owners.Count(whole.listings[i], i + 1);
    const std::vector<std::string> problems = owners.Check([&](const auto& each) {
      for (const IndexEntry& entry : index) each(entry);
    });
    ExpectLines(problems, "against the index");
    if (problems.empty()) {
      // Every listing gets a number among its owner's, past the index's count.
      for (const ImportedListing& listing : whole.listings) {
        std::string record;
        int number = 0;
        fuzz::Expect(owners.Number(listing, record, number) && number >= 1,
                     "a listing of a checked import got no number");
      }
      fuzz::Expect(owners.AllNumbered(), "a checked import left a listing without a number");
    }
  }
  if (document.size() > 2) {
    const Streamed limited = Stream(document, piece, static_cast<long>(document.size() / 2));
    fuzz::Expect(!limited.read.problems.empty(), "a document over the limit was taken");
  }
  return 0;
}
