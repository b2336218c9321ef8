#include "store/view_search.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <vector>

#include "doorio/door_io.h"
#include "doorio/line_editor.h"
#include "doorio/screen_codes.h"
#include "doorio/text_file.h"
#include "bulletins/door_settings.h"
#include "listings/board_check.h"
#include "listings/listing_dates.h"
#include "listings/listing_files.h"
#include "listings/listing_search.h"
#include "listings/user_index.h"
#include "store/picker.h"
#include "store/view_listings.h"

namespace dialbook {
namespace {

constexpr const char* kAskSearch = "Search for: ";
constexpr const char* kNoMatch = "No board matches the search.";
// The most a caller types for a search: it is shown again, whole, above the
// names, beside the order.
constexpr int kSearchWidth = 40;
// The line saying what is shown is row 1; the names take rows 2 to 21, the
// question row 22, and the art the two rows below it (one more line would
// scroll the screen).
constexpr int kFirstNameRow = 2;
constexpr int kArtRow = 23;
constexpr int kArtLines = 2;

// How the boards follow each other. A sorted order orders by a key (then as
// stored); the key of a listing is made into `key`.
struct Order {
  const char* shown;
  void (*Key)(const ListingRecord& record, std::string& key);  // null: as stored
};

void NameKey(const ListingRecord& record, std::string& key) {
  key = record.boardName;
  for (char& ch : key) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
}

// Newest first, by a day as YYYY-MM-DD: each digit turned about, so that a
// later day sorts before; a listing without one goes last.
void NewestFirst(const std::string& day, std::string& key) {
  if (!IsListingDate(day)) {
    key = "\x7f";
    return;
  }
  key = day;
  for (char& ch : key) {
    if (ch >= '0' && ch <= '9') ch = static_cast<char>('9' - ch + '0');
  }
}

void ChangedKey(const ListingRecord& record, std::string& key) { NewestFirst(record.updated, key); }
void AnsweredKey(const ListingRecord& record, std::string& key) {
  NewestFirst(record.answered, key);
}

constexpr Order kOrders[] = {{"as stored", nullptr},
                             {"by name", NameKey},
                             {"by last change", ChangedKey},
                             {"by last answer", AnsweredKey}};

// The listings of the index in stored order, each read as it is reached,
// without the boards silent for `hideDays` days or more (0: none hidden).
class StoredListings {
 public:
  StoredListings(FileSystem& files, int hideDays)
      : files_(files), hideDays_(hideDays), today_(hideDays > 0 ? TodayUtc() : "") {}

  // The next listing's file name and its record (the name alone when
  // `whole` is false and none are hidden): false at the end. A listing that
  // cannot be read holds nothing.
  bool Next(std::string& file, ListingRecord& record, bool whole) {
    for (;;) {
      while (inEntry_ >= entry_.listingCount) {
        if (!index_.Next(entry_)) return false;
        inEntry_ = 0;
        record_ = RecordNumberText(entry_);
      }
      file = ListingFileName(record_, ++inEntry_);
      if (!whole && hideDays_ == 0) {
        record.boardName = ReadListingName(files_, file);
        return true;
      }
      record = ListingRecord{};
      (void)TryReadListing(files_, file, record);  // unread, it stays empty
      if (!SilentFor(record, hideDays_, today_)) return true;
    }
  }

 private:
  FileSystem& files_;
  int hideDays_;
  std::string today_;
  IndexScanner index_{Unchecked(files_)};  // nothing in View is checked
  IndexEntry entry_;
  std::string record_;  // the record number of entry_
  int inEntry_ = 0;
};

// One name on a page of a sorted order, and where it sorts.
struct Placed {
  std::string key;
  long position = 0;  // among every listing, as stored
  std::string file;
  std::string name;
};

bool Before(const std::string& key, long position, const Placed& other) {
  const int compared = key.compare(other.key);
  return compared < 0 || (compared == 0 && position < other.position);
}

bool After(const std::string& key, long position, const Placed& other) {
  const int compared = key.compare(other.key);
  return compared > 0 || (compared == 0 && position > other.position);
}

// The page of a sorted order that follows `after` (the last name of the page
// before, or none): one pass over every listing, keeping the first 40 that
// sort after it, so memory stays one page whatever the directory holds.
void SortedPage(FileSystem& files, const ListingSearch& search, const Order& order,
                int hideDays,
                const Placed* after, std::vector<Placed>& page) {
  page.clear();
  const auto sortsBefore = [](const Placed& a, const Placed& b) {
    return Before(a.key, a.position, b);
  };
  StoredListings listings(files, hideDays);
  std::string file;
  std::string key;
  ListingRecord record;
  for (long position = 0; listings.Next(file, record, true); ++position) {
    if (!MatchesSearch(search, record)) continue;
    order.Key(record, key);
    if (after != nullptr && !After(key, position, *after)) continue;
    if (page.size() == kPageSlots) {
      if (!Before(key, position, page.front())) continue;
      std::pop_heap(page.begin(), page.end(), sortsBefore);
      page.pop_back();
    }
    page.push_back({key, position, file, record.boardName});
    std::push_heap(page.begin(), page.end(), sortsBefore);
  }
  std::sort_heap(page.begin(), page.end(), sortsBefore);
}

// The first lines of the installation's View art: what the caller may type
// at the question.
std::string ViewArt(FileSystem& files, const DoorContext& context) {
  TextReader art(Unchecked(files));  // an installation without art shows none
  if (art.Open(context.ansiGraphics ? "View.ans" : "View.asc") != 0) return "";
  std::string lines = CursorTo(kArtRow, 1);
  for (int n = 0; n < kArtLines && !art.AtEnd(); ++n) lines += art.ReadLine() + "\r\n";
  return lines + std::string(kYellow);
}

enum class Asked { kNothing, kSearch, kOrder };

}  // namespace

void SearchAndView(Platform& platform, const DoorContext& context, const DoorConfig&,
                   ListingRecord& working) {
  FileSystem& files = platform.Env().Files();
  ListingSearch search;
  std::size_t order = 0;
  const int hideDays = LoadDoorSettings(files).verify.hideSilentDays;
  const std::string art = ViewArt(files, context);
  for (;;) {
    const Order& shownOrder = kOrders[order];
    const std::string heading =
        (search.empty() ? std::string("Every board") : "Search: " + search.shown) + ", " +
        shownOrder.shown;
    PickerStyle style = kViewPicker;
    style.firstRow = kFirstNameRow;
    style.pageTop = CursorTo(1, 1) + heading + art;
    Asked asked = Asked::kNothing;
    style.takesAnswer = [&asked](const std::string& answer) {
      if (answer == "/" || answer == "s" || answer == "S") asked = Asked::kSearch;
      if (answer == "o" || answer == "O") asked = Asked::kOrder;
      return asked != Asked::kNothing;
    };

    std::array<std::string, kPageSlots> pageFiles;  // the file of each name on the page
    StoredListings stored(files, hideDays);
    std::vector<Placed> page;
    std::string file;
    ListingRecord record;
    const auto nameOf = [&](int n, std::string& name) {
      const int slot = (n - 1) % kPageSlots;
      bool found = false;
      if (shownOrder.Key == nullptr) {
        while (!found && stored.Next(file, record, !search.empty())) {
          found = MatchesSearch(search, record);
        }
        if (found) {
          pageFiles[slot] = file;
          name = record.boardName;
        }
      } else {
        if (slot == 0) {
          const Placed last = page.empty() ? Placed{} : page.back();
          SortedPage(files, search, shownOrder, hideDays, n == 1 ? nullptr : &last, page);
        }
        found = slot < static_cast<int>(page.size());
        if (found) {
          pageFiles[slot] = page[slot].file;
          name = page[slot].name;
        }
      }
      if (!found && n == 1 && !search.empty()) {
        DoorWrite(platform, context, SlotPosition(1, kFirstNameRow));
        DoorWriteLn(platform, context, kNoMatch);
      }
      return found;
    };

    DoorWrite(platform, context, kClearScreen);
    DoorWrite(platform, context, kYellow);
    DoorWrite(platform, context, style.pageTop);
    const std::optional<int> choice = PickListing(platform, context, style, 0, nameOf);
    if (asked == Asked::kSearch) {
      DoorWrite(platform, context, std::string(kPickerPrompt) + "\x1b[K" + kAskSearch);
      search = ParseSearch(DoorInputLine(platform, context, kSearchWidth));
      continue;
    }
    if (asked == Asked::kOrder) {
      order = (order + 1) % std::size(kOrders);
      continue;
    }
    if (!choice) return;
    ShowListing(platform, context, pageFiles[(*choice - 1) % kPageSlots], working);
    return;
  }
}

}  // namespace dialbook
