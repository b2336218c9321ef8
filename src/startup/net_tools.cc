#include "startup/net_tools.h"

#include <ctime>
#include <map>

#include "doorio/checked.h"
#include "doorio/door_io.h"
#include "doorio/program_end.h"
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

// "ORIGIN ID VERSION", then each field as the messages carry it, a tab
// before each: sorted by origin, then id.
void Dump(Platform& platform, TextOut& out) {
  const NetworkConfig network = UsableNetwork(platform);
  std::vector<OutboxLine> lines;
  Check(platform, ReadOutbox(lines), kOutboxFileName);
  std::map<std::string, uint64_t> versions;
  for (const OutboxLine& line : lines) versions[line.id] = line.seq;
  std::map<std::pair<FtnAddress, std::string>, std::string> sorted;
  for (const StoredListing& listing : ReadAllListings(platform)) {
    const std::optional<FtnAddress> remote = RemoteOwnerOf(listing.owner);
    const FtnAddress origin = remote ? *remote : network.address;
    const uint64_t version = remote ? ListingVersion(listing.record) : versions[listing.record.id];
    std::string line = FtnAddressText(origin) + " " + listing.record.id + " " + std::to_string(version);
    for (const auto& [key, value] : ListingFields(listing.record)) {
      line += "\t" + key + ": " + EncodeFieldValue(value);
    }
    sorted[{origin, listing.record.id}] = line + "\n";
  }
  for (const auto& [key, line] : sorted) out << line;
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
