// A listing's fields as --edit, --import and the form set them, and a
// listing file with lines after its form's 14 (the id, the addresses, the
// days, lines of other programs). The first input byte picks a field; the
// rest is split at the first NUL into a value and a listing file.
// - A value the field's check passes, set into a listing, is shown back as
//   itself (a flag's letter as its capital), and the listing written and
//   read back holds it; a value it refuses gets a one-line reason naming
//   the field. A flag passes only as Y or N in either case.
// - The file read, written and read again gives the same listing: the
//   lines after the 14 that the door does not know are kept as they stood.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "doorio/program_end.h"
#include "doorio/testing/fake_platform.h"
#include "fuzz_support.h"
#include "listings/listing_fields.h"
#include "listings/listing_files.h"

namespace {

using namespace dialbook;

ListingRecord ReadBack(const std::string& name) {
  ListingRecord record;
  FakePlatform platform;
  try {
    (void)ReadListing(platform, name, record);
  } catch (const ProgramEnded& end) {
    fuzz::Fail("reading a listing the door wrote ended with " + std::to_string(end.exitCode));
  }
  return record;
}

void Write(const std::string& name, const ListingRecord& record) {
  FakePlatform platform;
  try {
    (void)WriteListing(platform, name, record);
  } catch (const ProgramEnded& end) {
    fuzz::Fail("writing a listing ended with " + std::to_string(end.exitCode));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::EnterWorkDirectory();
  if (size == 0) return 0;
  const auto fields = ListingFields();
  const ListingField& field = fields[data[0] % fields.size()];
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t nul = rest.find('\0');
  const std::string value(rest.substr(0, nul));
  const std::string file(nul == std::string_view::npos ? "" : rest.substr(nul + 1));

  // The value through the field's check.
  const std::string problem = FieldProblem(field, value);
  if (problem.empty()) {
    if (field.kind == FieldKind::kFlag) {
      fuzz::Expect(value == "Y" || value == "N" || value == "y" || value == "n",
                   [&] { return "a flag took \"" + fuzz::Escaped(value) + "\""; });
    }
    ListingRecord record;
    SetField(field, record, value);
    std::string shown = value;
    if (field.kind == FieldKind::kFlag) shown = value == "y" ? "Y" : value == "n" ? "N" : value;
    fuzz::ExpectEqual(FieldValue(field, record), shown, std::string(field.name) + " shown back");
    std::remove("U1-1.BBS");
    Write("U1-1.BBS", record);
    fuzz::ExpectEqual(FieldValue(field, ReadBack("U1-1.BBS")), shown,
                      std::string(field.name) + " written and read back");
  } else {
    const std::string line = FieldProblemLine(field, value);
    fuzz::Expect(
        line.rfind(std::string(field.name), 0) == 0 &&
            line.find_first_of("\r\n") == std::string::npos,
        [&] { return "a refusal not in one line naming the field: " + fuzz::Escaped(line); });
  }

  // The file: read, written, read again.
  std::remove("U2-1.BBS");
  fuzz::WriteWholeFile("U2-1.BBS", file);
  const ListingRecord first = ReadBack("U2-1.BBS");
  std::remove("U3-1.BBS");
  Write("U3-1.BBS", first);
  const ListingRecord again = ReadBack("U3-1.BBS");
  ListingRecord expected = first;
  // A flag read from an empty line (CR) is written as N.
  for (char ListingRecord::*flag : {&ListingRecord::hasDoors, &ListingRecord::hasFiles,
                                    &ListingRecord::hasCdRom, &ListingRecord::hasFidoNet,
                                    &ListingRecord::isFree}) {
    if (expected.*flag == '\r') expected.*flag = 'N';
  }
  fuzz::Expect(again == expected, "a listing written and read back differs");
  return 0;
}
