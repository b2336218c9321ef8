#include "store/view_listings.h"

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "bulletins/door_settings.h"
#include "doorio/checked.h"
#include "doorio/door_io.h"
#include "doorio/line_editor.h"
#include "doorio/screen_codes.h"
#include "doorio/text_file.h"
#include "listings/door_file_names.h"
#include "listings/board_check.h"
#include "listings/listing_dates.h"
#include "listings/listing_files.h"
#include "listings/user_index.h"
#include "store/changes/change_session.h"
#include "store/picker.h"
#include "store/view_search.h"

namespace dialbook {
namespace {

// Left half of a two-column line. Text of 41 characters or more comes back uncut, so the
// right-hand label then starts later, straight after it.
std::string Pad41(std::string text) {
  if (text.size() < 41) text.resize(41, ' ');
  return text;
}

// An unset flag still fills its ten columns, so each word keeps its place: with only the second
// flag set, DOORS starts in column 11.
std::string FlagCell(char flag, const char* word) {
  std::string cell = IsSet(flag) ? word : "";
  cell.resize(10, ' ');
  return cell;
}

}  // namespace

void ShowListing(Platform& platform, const DoorContext& context, const std::string& fileName,
                 ListingRecord& record) {
  FileSystem& files = platform.Env().Files();
  DoorWrite(platform, context, kClearScreen);
  {
    TextReader header(Unchecked(files));  // the ANSI header whatever the caller's graphics
    header.Open(kHeaderAnsiFileName);
    while (!header.AtEnd()) DoorWriteLn(platform, context, header.ReadLine());
  }
  const std::string rule = std::string(kBlue) + std::string(75, '\xC4') + std::string(kYellow);
  DoorWriteLn(platform, context, rule);
  // A counted file that cannot be opened shows as an empty listing.
  if (!TryReadListing(files, fileName, record)) record = ListingRecord{};
  const ListingRecord& r = record;
  DoorWriteLn(platform, context, Pad41("BBS Name: " + r.boardName) + "Location: " + r.location);
  DoorWriteLn(platform, context, Pad41("Sysop   : " + r.sysopName) + "Hours   : " + r.hours);
  DoorWriteLn(platform, context,
              Pad41("Tel No  : (" + r.areaCode + ") " + r.phoneNumber) + "Modem   : " +
                  r.modemInfo);
  DoorWriteLn(platform, context,
              std::string(kBlinkingRed) + FlagCell(r.hasFiles, "FILES") + FlagCell(r.hasDoors, "DOORS") +
                  FlagCell(r.hasCdRom, "CD_ROM") + FlagCell(r.hasFidoNet, "FIDO") +
                  FlagCell(r.isFree, "FREE") + std::string(kColourReset));
  DoorWriteLn(platform, context, std::string(kYellow) + "Description 1: " + r.description1);
  DoorWriteLn(platform, context, "Description 2: " + r.description2);
  // The addresses, the software and the days, for a listing that has them.
  for (const auto& [label, value] : {std::pair<const char*, const std::string*>{"Telnet  : ", &r.telnet},
                                     {"SSH     : ", &r.ssh},
                                     {"Web     : ", &r.web},
                                     {"Software: ", &r.software}}) {
    if (!value->empty()) DoorWriteLn(platform, context, label + *value);
  }
  if (!r.created.empty() || !r.updated.empty()) {
    const std::string added = r.created.empty() ? "" : Pad41("Added   : " + r.created);
    DoorWriteLn(platform, context,
                r.updated.empty() ? added : added + "Changed : " + r.updated);
  }
  // What --verify found, for a board it has checked.
  if (const std::string check = CheckText(r); !check.empty()) {
    DoorWriteLn(platform, context, "Checked : " + check);
  }
  // Another board's listing says which: only that board can change it.
  if (!r.origin.empty()) DoorWriteLn(platform, context, "From    : " + r.origin);
  DoorWriteLn(platform, context, rule);
  DoorWriteLn(platform, context, "Press  <ENTER>  To Continue...");
  while (DoorReadKey(platform, context) != '\r') {
  }
}

void ViewListings(Platform& platform, const DoorContext& context, const DoorConfig& config,
                  ListingRecord& working) {
  FileSystem& files = platform.Env().Files();
  // An index this user cannot read is said to be so, never shown as an
  // empty directory. (No index at all is an empty directory.)
  if (const int error = IndexScanner(Unchecked(files)).error(); error != 0 && error != ENOENT) {
    const std::string report = FailureReport(error, kIndexFileName);
    ScreenWriteLn(platform, report);
    platform.ErrorReport(report);
    RefuseChange(platform, context, "The list cannot be read now; the sysop has been told.");
    return;
  }
  if (LoadDoorSettings(files).view.search) {
    SearchAndView(platform, context, config, working);
    return;
  }
  DoorWrite(platform, context, kClearScreen);
  DoorWrite(platform, context, kYellow);
  // Everyone's listings in index order, read as they are shown: named as
  // every operation names them, whatever the record line's spelling; an
  // entry that cannot be read holds none.
  // The file of each name on the page shown: the one picked is on it, so
  // only the last page's are kept, by place on the page.
  std::vector<std::string> shown(kPageSlots);
  std::optional<int> choice;
  {
    IndexScanner index(Unchecked(files));  // nothing here is checked
    IndexEntry entry;
    int inEntry = 0;  // listings of `entry` shown
    // Boards silent for long are left out when the sysop asks.
    const int hideDays = LoadDoorSettings(files).verify.hideSilentDays;
    const std::string today = hideDays > 0 ? TodayUtc() : "";
    ListingRecord record;
    choice = PickListing(platform, context, kViewPicker, 0, [&](int n, std::string& name) {
      for (;;) {
        while (inEntry >= entry.listingCount) {
          if (!index.Next(entry)) return false;
          inEntry = 0;
        }
        ++inEntry;
        std::string& file = shown[(n - 1) % kPageSlots];
        file = ListingFileName(RecordNumberText(entry), inEntry);
        if (hideDays == 0) {
          name = ReadListingName(files, file);
          return true;
        }
        record = ListingRecord{};
        (void)TryReadListing(files, file, record);  // unread, it is shown with no name
        if (SilentFor(record, hideDays, today)) continue;
        name = record.boardName;
        return true;
      }
    });
  }
  if (!choice) return;
  ShowListing(platform, context, shown[(*choice - 1) % kPageSlots], working);
}

}  // namespace dialbook
