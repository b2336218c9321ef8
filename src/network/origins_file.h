// Origins.dbk: what this board keeps of each other board it hears from.
// One block per board, lines ending CR LF:
//
//   Origin: 21:1/101        the board's address, first in its block
//   Key: d75a98...          its Ed25519 public key, pinned on first sight
//   Heard: 1798882200       when a valid message of its last came (Unix time)
//   Record: 30000           the record number of its listing files
//   Hidden: 12              silent past hide_after_days: its 12 listing files
//                           are kept but out of the index until it is heard
//   Gone: K7Q2M9XA 12       an id it deleted, at that version (a tombstone)
//   Ask: K7Q2M9XA           an id to ask it for again (RESEND)
//   Pending: 17             an area message holding part of a STATE not yet whole
//
// Replaced whole, in the same journalled change as the boards' listings.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "doorio/file_system.h"
#include "listings/ftn_address.h"

namespace dialbook {

struct OriginState {
  FtnAddress address;
  std::string key;    // 32 bytes; "" before any is pinned
  int64_t heard = 0;
  int record = -1;       // -1 before it has listings here
  int hiddenCount = -1;  // -1 unless hidden: then the files it keeps
  std::map<std::string, uint64_t> gone;
  std::set<std::string> ask;
  std::set<uint32_t> pending;

  bool operator==(const OriginState&) const = default;
};

struct OriginsFile {
  std::map<FtnAddress, OriginState> origins;
  // The board's block, made when there is none.
  OriginState& Of(const FtnAddress& address);
  bool operator==(const OriginsFile&) const = default;
};

std::string EncodeOriginsFile(const OriginsFile& file);
// Nothing when a line is none of the above (the file is not changed then).
std::optional<OriginsFile> DecodeOriginsFile(std::string_view bytes, std::string& problem);

// Reads Origins.dbk; an empty one when there is none. `problem` says why a
// file cannot be used.
std::optional<OriginsFile> ReadOriginsFile(FileSystem& files, std::string& problem);

}  // namespace dialbook
