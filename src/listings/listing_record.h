// The records of the listing store: one board's listing as its file holds
// it, and one caller's entry in the user index.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dialbook {

// A flag counts as set only when it holds 'Y'. One read from an empty or
// missing line holds CR.
struct ListingRecord {
  std::string boardName;
  std::string sysopName;
  std::string areaCode;
  std::string phoneNumber;  // prefix "-" suffix
  std::string hours;
  std::string location;
  std::string modemInfo;
  char hasDoors = 'N';
  char hasFiles = 'N';
  char hasCdRom = 'N';
  char hasFidoNet = 'N';
  char isFree = 'N';
  std::string description1;
  std::string description2;

  // Kept after the 14 lines, as listing_files.h describes; "" when absent.
  std::string id;        // the stable id, given at Add (stable_id.h)
  std::string telnet;    // host or host:port
  std::string ssh;       // host or host:port
  std::string web;       // an http:// or https:// URL
  std::string software;  // the board's software, free text
  std::string created;   // UTC YYYY-MM-DD
  std::string updated;   // UTC YYYY-MM-DD
  // What --verify found (board_check.h), each UTC YYYY-MM-DD.
  std::string answered;  // the last day the board answered
  std::string checked;   // the last day it was checked
  std::string silent;    // the first day it was found silent since it last answered
  // Where the directory is shared: the FTN address of the board the listing
  // came from ("21:1/101"); "" for this board's own.
  std::string origin;
  // The "Key: value" lines after the 14 that the door does not know, as
  // they stand, in their order: written back when the listing is rewritten.
  std::vector<std::string> otherLines;

  bool operator==(const ListingRecord&) const = default;
};

inline bool IsSet(char flag) { return flag == 'Y'; }

// The name, record and count lines are kept as the index holds them, so that
// a rewrite copies every other entry byte for byte.
struct IndexEntry {
  std::string userName;
  std::string userRecord;  // the line as stored
  std::string countLine;   // the line as stored
  // The listings the entry holds: its count, or 0 when the count is below 1
  // or the entry cannot be read (a record or count line that is not a
  // number, or an entry cut short).
  int16_t listingCount = 0;
};

// Calls `each` for every entry of the index, in file order; may be called
// more than once. Read as it is walked, a command holds one entry at a time
// however long the index.
using IndexWalk = std::function<void(const std::function<void(const IndexEntry&)>& each)>;

}  // namespace dialbook
