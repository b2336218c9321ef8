#include "form/listing_form.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "doorio/door_io.h"
#include "doorio/line_editor.h"
#include "doorio/screen_codes.h"
#include "listings/listing_fields.h"

namespace dialbook {
namespace {

constexpr std::string_view kFlagGreen = "\x1b[1;32;44m";  // flag cells
constexpr std::string_view kFlagYellow = "\x1b[1;33;44m";

struct Painter {
  Platform& platform;
  const DoorContext& context;
  FieldMode mode;

  void Write(std::string_view text) const { DoorWrite(platform, context, text); }
  std::string At(int row, int col) const { return FieldPosition(mode, row, col); }
  bool Asks() const { return mode != FieldMode::Display; }
};

// Paints `dots` dots at `p` and leaves the cursor on the first.
void Dots(const Painter& form, const std::string& p, int dots) {
  // The cursor must already stand at `p`; the position is written only after the dots.
  form.Write(kGreen);
  form.Write(std::string(dots, '.'));
  form.Write(p);
}

// Rubs out `count` cells from `p` and leaves the cursor there in the value's
// colour.
void RubOut(const Painter& form, const std::string& p, int count) {
  form.Write(p);
  form.Write(kGrey);
  form.Write(std::string(count, ' '));
  form.Write(p);
  form.Write(kYellow);
}

// One text value whose position has already been written.
void TextValue(const Painter& form, const std::string& p, std::string& value, int length,
               int rubOut) {
  if (form.Asks()) {
    // Clearing first makes an empty answer store an empty value; without it Enter would behave
    // like Change.
    if (form.mode == FieldMode::Enter) value.clear();
    Dots(form, p, length);
    std::string answer = DoorInputLine(form.platform, form.context, length);
    if (!answer.empty()) value = std::move(answer);
    RubOut(form, p, rubOut);
  }
  form.Write(value);
}

void TextItem(const Painter& form, int row, int col, std::string& value, int length,
              int rubOut) {
  const std::string p = form.At(row, col);
  form.Write(p);
  form.Write(kGreen);
  TextValue(form, p, value, length, rubOut);
}

// Descriptions share one green: the second goes straight after its position.
void Descriptions(const Painter& form, ListingRecord& record) {
  TextItem(form, 10, 17, record.description1, 47, 47);
  const std::string p = form.At(11, 17);
  form.Write(p);
  TextValue(form, p, record.description2, 47, 47);
}

// The telephone number is typed in two parts, joined with a "-".
constexpr std::size_t kPrefixLength = 3;
constexpr std::size_t kSuffixLength = 4;
constexpr std::size_t kNumberLength = kPrefixLength + 1 + kSuffixLength;

// The parts an empty answer keeps: the text before the number's first "-",
// and the text after it (none without a "-"). Where a part was typed with a
// "-" of its own, the first "-" may not be the one the parts were joined at:
// then the first "-" that leaves each part within its length is, and the
// parts come back as typed instead of growing the number past its item.
void SplitNumber(const std::string& number, std::string& prefix, std::string& suffix) {
  std::size_t dash = number.find('-');
  for (std::size_t at = dash; at != std::string::npos; at = number.find('-', at + 1)) {
    if (at <= kPrefixLength && number.size() - at - 1 <= kSuffixLength) {
      dash = at;
      break;
    }
  }
  prefix = number.substr(0, dash);
  suffix = dash == std::string::npos ? "" : number.substr(dash + 1);
}

void Telephone(const Painter& form, ListingRecord& record) {
  const std::string pA = form.At(4, 13);
  const std::string pB = form.At(4, 14);
  const std::string pC = form.At(4, 17);
  const std::string pD = form.At(5, 12);

  form.Write(pA);
  form.Write(kGreen);
  if (form.Asks()) {
    form.Write(form.mode == FieldMode::Change ? kGreen : kYellow);
    form.Write("(...");
    form.Write(pB);
    if (form.mode == FieldMode::Enter) record.areaCode.clear();
    std::string answer = DoorInputLine(form.platform, form.context, 3);
    if (!answer.empty()) record.areaCode = std::move(answer);
    RubOut(form, pA, 4);
  }
  form.Write("(");
  form.Write(record.areaCode);
  form.Write(pC);
  form.Write(")");
  form.Write(pD);

  if (form.Asks()) {
    std::string prefix;
    std::string suffix;
    if (form.mode == FieldMode::Change) SplitNumber(record.phoneNumber, prefix, suffix);
    Dots(form, pD, 8);
    std::string answer = DoorInputLine(form.platform, form.context, 3);
    const bool prefixKept = answer.empty();
    if (!prefixKept) prefix = std::move(answer);
    form.Write("-");
    answer = DoorInputLine(form.platform, form.context, 4);
    const bool suffixKept = answer.empty();
    if (!suffixKept) suffix = std::move(answer);
    RubOut(form, pD, 8);
    // A number written outside the form that no split fits: what is kept of
    // it is cut to its part's length, so the number stays within its item.
    if (prefix.size() + 1 + suffix.size() > kNumberLength) {
      if (prefixKept) prefix.resize(std::min(prefix.size(), kPrefixLength));
      if (suffixKept) suffix.resize(std::min(suffix.size(), kSuffixLength));
    }
    record.phoneNumber = prefix + "-" + suffix;
  }
  form.Write(record.phoneNumber);
}

uint8_t UpperCase(uint8_t key) {
  return key >= 'a' && key <= 'z' ? static_cast<uint8_t>(key - 'a' + 'A') : key;
}

void Flags(const Painter& form, ListingRecord& record) {
  struct Cell {
    char& flag;
    int col;
  };
  const Cell cells[] = {
      {record.hasDoors, 8},  {record.hasFiles, 16}, {record.hasCdRom, 31},
      {record.hasFidoNet, 41}, {record.isFree, 49},
  };
  constexpr int kRow = 9;
  constexpr int kCount = sizeof(cells) / sizeof(cells[0]);

  form.Write(form.At(kRow, cells[0].col));
  // Display sets no colour inside the loop, so this one serves all five flags.
  form.Write(kFlagGreen);
  for (int k = 0; k < kCount; ++k) {
    const std::string p = form.At(kRow, cells[k].col);
    // A flag read from an empty line holds CR and is shown as that byte.
    char& flag = cells[k].flag;
    if (form.Asks()) {
      form.Write(kFlagGreen);
      form.Write(" ");
      form.Write(p);
      if (form.mode == FieldMode::Change) {
        form.Write(std::string_view(&flag, 1));
        form.Write(p);
      }
      // Keys other than Y and N are neither echoed nor stored.
      uint8_t key;
      do {
        // The cursor goes back after each key, rejected or not: `x`, `5`, `N` writes the position
        // three times and stores N.
        key = UpperCase(DoorReadKey(form.platform, form.context));
        form.Write(p);
      } while (key != 'Y' && key != 'N');
      flag = static_cast<char>(key);
      form.Write(kFlagYellow);
    }
    form.Write(std::string_view(&flag, 1));
    // The last cell has no successor; without the test `cells[k + 1]` would be read past the end.
    if (k + 1 < kCount) form.Write(form.At(kRow, cells[k + 1].col));
  }
  // Leaves the blue flag background behind for whatever is written next.
  form.Write(kYellow);
}

}  // namespace

std::string FieldPosition(FieldMode mode, int row, int col) {
  const int column = mode == FieldMode::Enter ? col : col + 2;
  return CursorTo(row, column);
}

void EditItem(Platform& platform, const DoorContext& context, ListingRecord& record, int key,
              FieldMode mode) {
  const Painter form{platform, context, mode};
  switch (key) {
    // The last two numbers are the characters accepted and the cells blanked afterwards; here 30
    // and 41, so the blanking reaches 11 cells past the dots.
    case 1: TextItem(form, 2, 12, record.boardName, 30, 41); break;
    case 2: TextItem(form, 3, 16, record.sysopName, 28, 28); break;
    case 3: Telephone(form, record); break;
    case 4: TextItem(form, 6, 9, record.hours, 18, 18); break;
    case 5: TextItem(form, 7, 12, record.location, 30, 37); break;
    case 6: TextItem(form, 8, 13, record.modemInfo, 14, 14); break;
    case 7: Flags(form, record); break;
    case 8: Descriptions(form, record); break;
    default: break;
  }
}

void ShowForm(Platform& platform, const DoorContext& context, ListingRecord& record,
              FieldMode mode) {
  for (int key = 1; key <= 8; ++key) EditItem(platform, context, record, key, mode);
}

namespace {

// The second screen's items: host:port fits at 66, a URL at 70 characters.
void EditAddressItem(Platform& platform, const DoorContext& context, ListingRecord& record,
                     int key, FieldMode mode) {
  const Painter form{platform, context, mode};
  switch (key) {
    case 9: TextItem(form, 2, 10, record.telnet, kMaxAddressLength, kMaxAddressLength); break;
    case 10: TextItem(form, 3, 10, record.ssh, kMaxAddressLength, kMaxAddressLength); break;
    case 11: TextItem(form, 4, 8, record.web, kMaxWebLength, kMaxWebLength); break;
    case 12: TextItem(form, 5, 12, record.software, kMaxSoftwareLength, kMaxSoftwareLength); break;
    default: break;
  }
}

}  // namespace

void ShowAddressForm(Platform& platform, const DoorContext& context, ListingRecord& record,
                     FieldMode mode) {
  static constexpr const char* kFields[] = {"telnet", "ssh", "web", "software"};
  const std::string message = CursorTo(kAddressMessageRow, 1);
  for (int key = kFirstAddressItem; key <= kLastAddressItem; ++key) {
    EditAddressItem(platform, context, record, key, mode);
    if (mode == FieldMode::Display) continue;
    const ListingField& field = *FindListingField(kFields[key - kFirstAddressItem]);
    for (std::string problem = FieldProblemLine(field, record.*field.text); !problem.empty();
         problem = FieldProblemLine(field, record.*field.text)) {
      DoorWrite(platform, context, message);
      DoorWrite(platform, context, MessageLine(problem));
      (record.*field.text).clear();  // an empty answer now leaves it empty
      EditAddressItem(platform, context, record, key, mode);
      DoorWrite(platform, context, message);
      DoorWrite(platform, context, kGrey);
      DoorWrite(platform, context, std::string(79, ' '));
    }
  }
}

}  // namespace dialbook
