/*
 * Works out what this board owes the echo area and posts it. NetExport first gathers the listings,
 * the outbox, the marks and the other boards' states, then reserves a run of serials, and then
 * lets Poster write the messages. Changes go out first, then RESENDs, then the STATE, and after
 * each group the file that remembers it is brought up to date. Poster takes serials one by one
 * from the reserved run, so the count made beforehand must equal the number of Post calls.
 */
#include "network/net_export.h"

#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "doorio/checked.h"
#include "doorio/file_ops.h"
#include "doorio/program_end.h"
#include "listings/listing_files.h"
#include "listings/user_index.h"
#include "network/listing_message.h"
#include "network/net_keys.h"
#include "network/net_marks.h"
#include "network/net_message.h"
#include "network/origins_file.h"
#include "network/remote_store.h"
#include "network/stored_message.h"
#include "store/changes/outbox.h"
#include "store/changes/replace_steps.h"

namespace dialbook {
namespace {

constexpr int64_t kDay = 24 * 60 * 60;
// Ids asked for in one RESEND: well inside the 16 KB a message may take.
constexpr std::size_t kIdsPerResend = 1000;

// The board's own listings by id (the entries that are not other boards').
std::map<std::string, ListingRecord> LocalListings(Platform& platform) {
  std::map<std::string, ListingRecord> listings;
  IndexScanner index(Checked(platform));
  IndexEntry entry;
  ListingRecord record;
  while (index.Next(entry)) {
    if (RemoteOwnerOf(entry.userName)) continue;
    const std::string files = RecordNumberText(entry);
    for (int n = 1; n <= entry.listingCount; ++n) {
      ReadListing(platform, ListingFileName(files, n), record);
      // Listings are told apart by id: one without an id is left out, and of two with the same id
      // the last one read stays.
      if (!record.id.empty()) listings[record.id] = record;
    }
  }
  return listings;
}

// Builds, signs and stores one message per Post, counting the serial up. It keeps references to
// the network settings and the key, so both must outlive it.
class Poster {
 public:
  Poster(Platform& platform, const NetworkConfig& network, const std::optional<NetKey>& key,
         uint32_t serial, int64_t now)
      : platform_(platform), network_(network), key_(key), serial_(serial), now_(now) {}

  void Post(NetKind kind, NetFields fields, const std::string& subject) {
    NetMessage message;
    message.kind = kind;
    message.origin = network_.address;
    message.serial = serial_++;
    if (key_) fields.emplace_back("Key", HexText(key_->publicKey));
    message.fields = std::move(fields);
    // Signed last, over the text of the message with its kind, origin, serial and fields in place;
    // changing one of them afterwards would leave a signature made over other text. Without a key
    // the signature stays empty.
    if (key_) message.signature = SignBytes(*key_, CanonicalText(message));
    StoredMessage stored;
    stored.fromUserName = "Dialbook";
    stored.toUserName = "All";
    stored.subject = subject;
    stored.dateTime = StoredDateTime(now_);
    stored.orig = network_.address;
    stored.dest = {network_.address.zone, network_.address.net, 0, 0};
    stored.attribute = kMsgLocal;
    stored.text = EncodeNetMessage(message);
    uint32_t number = 0;
    Check(platform_,
          WriteNewStoredMessage(platform_.Env().Files(), network_.areaPath, stored, number),
          StoredMessagePath(network_.areaPath, number));
  }

  uint32_t serial() const { return serial_; }

 private:
  Platform& platform_;
  const NetworkConfig& network_;
  const std::optional<NetKey>& key_;
  uint32_t serial_;
  int64_t now_;
};

// Eight digits, high byte first, leading zeros kept: 0x1A2B3C4D gives "1A2B3C4D". NetImport puts
// the four bytes together in the same order.
std::string Hex32(uint32_t value) {
  std::string bytes;
  for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((value >> shift) & 0xFF);
  std::string hex = HexText(bytes);
  for (char& ch : hex) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return hex;
}

}  // namespace

NetExportOutcome NetExport(Platform& platform, const NetworkConfig& network, int64_t now,
                           bool stateNow) {
  FileSystem& files = platform.Env().Files();
  NetExportOutcome outcome;
  std::string keyProblem;
  const std::optional<NetKey> key = ReadNetKeyFile(files, kNetKeyFileName, keyProblem);
  // A key that cannot be read stops the run only when signatures are required; otherwise messages
  // go out with neither Key nor signature.
  if (!key && network.signatures) {
    outcome.problem = std::string(kNetKeyFileName) + ": " + keyProblem;
    return outcome;
  }
  std::map<std::string, ListingRecord> local = LocalListings(platform);
  if (!OutboxKept(files)) {
    // Sharing starts: every listing here is a change to post.
    std::vector<OutboxLine> first;
    // Numbered from 1 in id order. The number becomes the message's Version, and CheckMessage on
    // the receiving side takes 0 for no version.
    for (const auto& [id, record] : local) first.push_back({first.size() + 1, false, id});
    OutputFile file(files);
    Check(platform, file.Create(kOutboxFileName, WriteMode::kReplace, NameLookup::kExact), kOutboxFileName);
    std::string text;
    for (const OutboxLine& line : first) {
      text += std::to_string(line.seq) + " CHANGE " + line.id + "\r\n";
    }
    (void)file.Write(text);  // a failure is kept for Close
    Check(platform, file.Close(), kOutboxFileName);
  }
  std::vector<OutboxLine> lines;
  Check(platform, ReadOutbox(files, lines), kOutboxFileName);
  std::map<std::string, uint64_t> versions;  // each id's last line
  for (const OutboxLine& line : lines) versions[line.id] = line.seq;
  // The last line's number is taken as the highest, so the outbox has to stay in ascending order.
  const uint64_t upto = lines.empty() ? 0 : lines.back().seq;

  const Mark sent = ReadMark(files, kOutboxMarkFileName);
  const Mark serialMark = ReadMark(files, kSerialMarkFileName);
  const Mark stateMark = ReadMark(files, kStateMarkFileName);
  for (const Mark* mark : {&sent, &serialMark, &stateMark}) {
    if (!mark->problem.empty()) {
      outcome.problem = mark->problem;
      return outcome;
    }
  }
  std::string originsProblem;
  std::optional<OriginsFile> origins = ReadOriginsFile(files, originsProblem);
  if (!origins) {
    outcome.problem = originsProblem;
    return outcome;
  }

  // What goes out: each listing's last line only (it carries the listing
  // as it stands), the asks, and the STATE when due.
  std::vector<const OutboxLine*> due;
  for (const OutboxLine& line : lines) {
    if (line.seq <= sent.value || versions[line.id] != line.seq) continue;
    // A change whose listing has since gone has nothing to carry. The mark still moves past it
    // below.
    if (!line.deleted && local.count(line.id) == 0) continue;
    // Pointers into `lines`, which must not grow or shrink from here on.
    due.push_back(&line);
  }
  std::vector<std::pair<FtnAddress, std::vector<std::string>>> asks;
  for (const auto& [address, state] : origins->origins) {
    std::vector<std::string> ids(state.ask.begin(), state.ask.end());
    // 2500 ids make three messages, of 1000, 1000 and 500.
    for (std::size_t at = 0; at < ids.size(); at += kIdsPerResend) {
      asks.emplace_back(address, std::vector<std::string>(
                                     ids.begin() + static_cast<long>(at),
                                     ids.begin() + static_cast<long>(std::min(ids.size(), at + kIdsPerResend))));
    }
  }
  // The mark holds the time of the last STATE in seconds, 0 meaning none yet. With state_days = 7
  // the next is due 604800 seconds later.
  const bool stateDue = stateNow || stateMark.value == 0 ||
                        now - static_cast<int64_t>(stateMark.value) >= network.stateDays * kDay;
  NetFields entries;
  if (stateDue) {
    for (const auto& [id, record] : local) {
      entries.emplace_back("Listing", id + " " + std::to_string(versions.count(id) ? versions[id] : 0) +
                                          " " + Hex32(ListingCrc(record)));
    }
  }
  // Serials are reserved before any is used: a kill never gives one twice.
  const uint32_t serial = static_cast<uint32_t>(std::max<uint64_t>(serialMark.value, 1));
  // All parts of one STATE carry the first reserved serial as its name, by which the receiver puts
  // them together. With serial 10, two changes, one RESEND and three parts, the mark becomes 16,
  // the STATE is named 10 and its parts have serials 13 to 15.
  NetFields common = {{"Upto", std::to_string(upto)}, {"State", std::to_string(serial)}};
  // Put among the common fields so that SplitState sees the key's length when it fits entries into
  // a part.
  if (key) common.emplace_back("Key", HexText(key->publicKey));
  std::vector<NetFields> parts = stateDue ? SplitState(network.address, common, entries)
                                                : std::vector<NetFields>{};
  // One serial for each Post below; a new kind of message must be counted here too, or it would
  // use serials beyond the reserved ones.
  const uint64_t needed = due.size() + asks.size() + parts.size();
  if (needed == 0) return outcome;
  Check(platform, WriteMark(files, kSerialMarkFileName, serial + needed), kSerialMarkFileName);

  Poster poster(platform, network, key, serial, now);
  const std::string origin = FtnAddressText(network.address);
  for (const OutboxLine* line : due) {
    NetFields fields = {{"Origin", origin}, {"Id", line->id}, {"Version", std::to_string(line->seq)}};
    if (!line->deleted) {
      for (auto& field : ListingFields(local[line->id])) fields.push_back(std::move(field));
    }
    poster.Post(line->deleted ? NetKind::kDelete : NetKind::kChange, std::move(fields),
                std::string(line->deleted ? "DELETE " : "CHANGE ") + line->id);
    ++outcome.changes;
  }
  // Also moved when the new lines were all passed over, so that they are not looked at again.
  if (!due.empty() || upto > sent.value) {
    Check(platform, WriteMark(files, kOutboxMarkFileName, upto), kOutboxMarkFileName);
  }
  for (const auto& [address, ids] : asks) {
    NetFields fields = {{"To", FtnAddressText(address)}};
    for (const std::string& id : ids) fields.emplace_back("Id", id);
    poster.Post(NetKind::kResend, std::move(fields), "RESEND to " + FtnAddressText(address));
    ++outcome.resends;
  }
  if (!asks.empty()) {
    // Cleared once the RESENDs are written: a run killed before this asks again instead of
    // forgetting the ids.
    for (auto& [address, state] : origins->origins) state.ask.clear();
    OutputFile file(files);
    Check(platform, file.Create(kOriginsFileName, WriteMode::kReplace, NameLookup::kExact), kOriginsFileName);
    (void)file.Write(EncodeOriginsFile(*origins));  // a failure is kept for Close
    Check(platform, file.Close(), kOriginsFileName);
  }
  for (NetFields& part : parts) {
    // The signing key goes in every part already; Post adds it only once.
    NetFields fields;
    for (auto& field : part) {
      if (field.first != "Key") fields.push_back(std::move(field));
    }
    poster.Post(NetKind::kState, std::move(fields), "STATE of " + origin);
    ++outcome.states;
  }
  // Marked after the last part, so a run killed among the parts finds the STATE still due.
  if (stateDue) {
    Check(platform, WriteMark(files, kStateMarkFileName, static_cast<uint64_t>(now)),
          kStateMarkFileName);
  }
  return outcome;
}

}  // namespace dialbook
