#include "startup/net_tools.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <tuple>

#include "doorio/checked.h"
#include "doorio/door_io.h"
#include "doorio/program_end.h"
#include "doorio/sorted_runs.h"
#include "listings/listing_files.h"
#include "listings/user_index.h"
#include "network/listing_message.h"
#include "network/net_config.h"
#include "network/net_export.h"
#include "network/net_import.h"
#include "network/net_keys.h"
#include "network/net_message.h"
#include "network/remote_store.h"
#include "store/changes/outbox.h"

namespace dialbook {
namespace {

void Fault(Platform& platform, const std::string& line) { ScreenWriteLn(platform, "dialbook: " + line); }

NetworkConfig UsableNetwork(Platform& platform) {
  NetworkConfig network = LoadNetworkConfig(platform.Env().Files());
  if (!network.present) {
    Fault(platform, "Dialbook.ini has no [network]: this board does not share its directory");
    EndProgram(kExitNeedsMending);
  }
  if (!network.problems.empty()) {
    for (const std::string& line : network.problems) Fault(platform, line);
    EndProgram(kExitNeedsMending);
  }
  return network;
}

std::string Plural(int count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

void Export(Platform& platform, const SysopTool& tool, TextOut& out) {
  const NetworkConfig network = UsableNetwork(platform);
  const NetExportOutcome outcome = NetExport(platform, network, std::time(nullptr), tool.stateNow);
  if (!outcome.problem.empty()) {
    Fault(platform, outcome.problem);
    EndProgram(kExitNeedsMending);
  }
  out << "posted " << Plural(outcome.changes, "change", "changes") << ", "
      << Plural(outcome.resends, "RESEND", "RESENDs") << ", "
      << Plural(outcome.states, "STATE part", "STATE parts") << "\n";
}

void Import(Platform& platform, const DoorConfig& config, TextOut& out) {
  const NetworkConfig network = UsableNetwork(platform);
  const NetImportOutcome outcome = NetImport(platform, config, network, std::time(nullptr));
  if (!outcome.problem.empty()) {
    Fault(platform, outcome.problem);
    EndProgram(kExitNeedsMending);
  }
  for (const std::string& note : outcome.notes) Fault(platform, note);
  out << "read " << Plural(outcome.read, "message", "messages") << ": " << outcome.applied
      << " applied, " << outcome.quarantined << " quarantined, " << outcome.asked
      << " asked for again\n";
}

// One listing in the dump's order: its origin, then its id (the id's first
// eight bytes and its length, nine standing for any longer: such ids are
// told apart by their files), then its place in the index's walk, since of
// one origin and id the last is the one shown. Then where it stands.
struct DumpKey {
  FtnAddress origin;
  uint64_t idStart = 0;  // the first byte highest, so the numbers sort as the ids
  uint8_t idLength = 0;
  bool remote = false;
  int16_t record = 0;
  int16_t number = 0;
  uint32_t order = 0;

  auto Id() const { return std::tie(origin, idStart, idLength); }
  bool operator<(const DumpKey& other) const {
    return std::tie(origin, idStart, idLength, order) <
           std::tie(other.origin, other.idStart, other.idLength, other.order);
  }
};

constexpr uint8_t kLongId = 9;

DumpKey KeyOf(const FtnAddress& origin, bool remote, const std::string& id, int16_t record,
              int number, uint32_t order) {
  DumpKey key;
  key.origin = origin;
  for (std::size_t i = 0; i < 8; ++i) {
    key.idStart = key.idStart << 8 | (i < id.size() ? static_cast<uint8_t>(id[i]) : 0);
  }
  key.idLength = static_cast<uint8_t>(std::min<std::size_t>(id.size(), kLongId));
  key.remote = remote;
  key.record = record;
  key.number = static_cast<int16_t>(number);
  key.order = order;
  return key;
}

// "ORIGIN ID VERSION", then each field as the messages carry it, a tab
// before each: sorted by origin, then id. Every listing is read twice (once
// for its place in the order, once for its line) and only fixed-size keys
// are sorted, in runs beside the installation: a directory of any size
// costs the same room.
void Dump(Platform& platform, TextOut& out) {
  const NetworkConfig network = UsableNetwork(platform);
  std::vector<OutboxLine> lines;
  Check(platform, ReadOutbox(platform.Env().Files(), lines), kOutboxFileName);
  std::map<std::string, uint64_t> versions;
  for (const OutboxLine& line : lines) versions[line.id] = line.seq;
  std::vector<OutboxLine>().swap(lines);
  FileSystem& files = platform.Env().Files();
  SortedRuns<DumpKey> keys(files);
  ListingRecord record;
  uint32_t order = 0;
  IndexScanner index(Checked(platform));
  for (IndexEntry entry; index.Next(entry);) {
    const std::optional<RecordNumber> number = EntryRecordNumber(entry);
    const std::optional<FtnAddress> remote = RemoteOwnerOf(entry.userName);
    for (int n = 1; number && n <= entry.listingCount; ++n) {
      ReadListing(platform, ListingFileName(number->Text(), n), record);
      const DumpKey key = KeyOf(remote ? *remote : network.address, remote.has_value(), record.id,
                                number->value, n, order++);
      Check(platform, keys.Add(key), "a scratch file of --net-dump");
    }
  }
  const auto line = [&](const DumpKey& key, const ListingRecord& listing) {
    const auto posted = versions.find(listing.id);
    const uint64_t version =
        key.remote ? ListingVersion(listing) : (posted == versions.end() ? 0 : posted->second);
    std::string text = FtnAddressText(key.origin) + " " + listing.id + " " + std::to_string(version);
    for (const auto& [name, value] : ListingFields(listing)) {
      text += "\t" + name + ": " + EncodeFieldValue(value);
    }
    out << text << "\n";
  };
  const auto read = [&](const DumpKey& key) {
    ReadListing(platform, ListingFileName(std::to_string(key.record), key.number), record);
    return record;
  };
  // Keys of one origin and id start, in walk order: one listing shown, the
  // last, unless longer ids are among them, which their files tell apart.
  std::vector<DumpKey> group;
  const auto show = [&] {
    if (group.empty()) return;
    if (group.back().idLength != kLongId) {
      line(group.back(), read(group.back()));
    } else {
      std::map<std::string, DumpKey> byId;  // the last of each
      for (const DumpKey& key : group) byId[read(key).id] = key;
      for (const auto& [id, key] : byId) line(key, read(key));
    }
    group.clear();
  };
  Check(platform, keys.Each([&](const DumpKey& key) {
          if (!group.empty() && group.back().Id() != key.Id()) show();
          group.push_back(key);
        }),
        "a scratch file of --net-dump");
  show();
}

}  // namespace

void NetKeygen(Platform& platform, TextOut& out) {
  const std::optional<NetKey> key = GenerateNetKey();
  if (!key) {
    Fault(platform, "OpenSSL could not make an Ed25519 key");
    EndProgram(kExitNeedsMending);
  }
  if (const int error = WriteNetKeyFile(platform.Env().Files(), kNetKeyFileName, *key); error == EEXIST) {
    Fault(platform, std::string(kNetKeyFileName) +
                        " exists already: the board keeps its key (other boards have pinned it)");
    EndProgram(kExitBadData);
  } else {
    Check(platform, error, kNetKeyFileName);
  }
  out << kNetKeyFileName << " written (readable by its owner only); public key "
      << HexText(key->publicKey) << "\n";
}

void RunNetTool(Platform& platform, const SysopTool& tool, const DoorConfig& config,
                TextOut& out) {
  switch (tool.kind) {
    case SysopTool::Kind::kNetExport:
      Export(platform, tool, out);
      break;
    case SysopTool::Kind::kNetImport:
      Import(platform, config, out);
      break;
    case SysopTool::Kind::kNetDump:
      Dump(platform, out);
      break;
    default:
      break;
  }
}

}  // namespace dialbook
