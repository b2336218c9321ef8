// Boards sharing their directory, each an installation in its own folder
// with its own echo area; the test moves messages between the areas as a
// tosser would (numbered on in the other area, marked Sent), in any order,
// as often as it likes, or not at all.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "doorio/program_end.h"
#include "doorio/testing/fake_platform.h"
#include "doorio/testing/fault_injection.h"
#include "doorio/testing/temp_dir.h"
#include "listings/listing_files.h"
#include "listings/user_index.h"
#include "network/listing_message.h"
#include "network/net_config.h"
#include "network/net_export.h"
#include "network/net_import.h"
#include "network/net_keys.h"
#include "network/remote_store.h"
#include "network/stored_message.h"
#include "store/changes/change_lock.h"
#include "store/changes/change_recovery.h"
#include "store/changes/outbox.h"

namespace dialbook {
namespace {

constexpr int64_t kStart = 1798882200;  // 2027-01-02 09:30 UTC
constexpr int64_t kDay = 86400;

const std::map<std::string, std::string> kAddresses = {
    {"A", "21:1/101"}, {"B", "21:1/102"}, {"C", "21:1/103"}};

class NetSyncTest : public ::testing::Test {
 protected:
  TempDir root;
  FakePlatform platform;
  DoorConfig config;

  NetSyncTest() {
    config.fullBulletinPath = "Full.txt";
    config.shortBulletinPath = "Short.txt";
  }

  void MakeBoard(const std::string& name, bool signatures = true) {
    ASSERT_EQ(mkdir(name.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((name + "/area").c_str(), 0755), 0);
    In(name, [&] {
      WriteFile("Users.Idx", "");
      WriteFile("Header.Ans", "[header]\r\n");  // the bulletins' heading
      WriteFile("Dialbook.ini", "[network]\naddress = " + kAddresses.at(name) +
                                    "\narea = FSX_DIALBOOK\narea_path = " + root.path() + "/" +
                                    name + "/area\n" + (signatures ? "" : "signatures = no\n"));
      const auto key = GenerateNetKey();
      ASSERT_TRUE(key);
      ASSERT_EQ(WriteNetKeyFile(PosixFiles(), kNetKeyFileName, *key), 0);
      ASSERT_EQ(StartOutbox(PosixFiles()), 0);
    });
  }

  template <typename F>
  void In(const std::string& name, F f) {
    ASSERT_EQ(chdir((root.path() + "/" + name).c_str()), 0);
    try {
      f();
    } catch (const ProgramEnded& ended) {
      ADD_FAILURE() << "ended with " << ended.exitCode << ": " << platform.screen;
    }
    ASSERT_EQ(chdir(root.path().c_str()), 0);
  }

  // The board's own listings, each a version higher than the last: what a
  // caller's Add or Edit leaves, with its outbox line.
  void Local(const std::string& name, const std::map<std::string, std::string>& boards,
             const std::vector<std::string>& deleted = {}) {
    In(name, [&] {
      std::string index;
      int n = 0;
      for (const auto& [id, board] : boards) {
        ListingRecord record;
        record.boardName = board;
        record.sysopName = "Sysop of " + board;
        record.phoneNumber = "555-1234";
        record.hasFidoNet = 'Y';
        record.id = id;
        WriteListing(platform, ListingFileName("5", ++n), record);
      }
      if (n > 0) index = "Local Sysop\r\n5\r\n" + std::to_string(n) + "\r\n";
      WriteFile("Users.Idx", index + "~~~~\r\n");
      uint64_t seq = 0;
      ASSERT_EQ(LastOutboxSeq(PosixFiles(), seq), 0);
      std::vector<OutboxLine> lines;
      for (const auto& [id, board] : boards) lines.push_back({++seq, false, id});
      for (const std::string& id : deleted) lines.push_back({++seq, true, id});
      ASSERT_EQ(AppendOutbox(PosixFiles(), lines), 0);
    });
  }

  // Boards A and B, and B has heard from A of A's one listing, Alpha.
  void BHasHeardAlpha() {
    MakeBoard("A");
    MakeBoard("B");
    Local("A", {{"AAAAAAAA", "Alpha"}});
    Export("A");
    Carry("A", "B");
    Import("B");
  }

  NetExportOutcome Export(const std::string& name, int64_t now = kStart, bool state = false) {
    NetExportOutcome outcome;
    In(name, [&] { outcome = NetExport(platform, LoadNetworkConfig(PosixFiles()), now, state); });
    return outcome;
  }

  NetImportOutcome Import(const std::string& name, int64_t now = kStart) {
    NetImportOutcome outcome;
    In(name, [&] { outcome = NetImport(platform, config, LoadNetworkConfig(PosixFiles()), now); });
    return outcome;
  }

  // The messages of `from`'s area, oldest first.
  std::vector<StoredMessage> Posted(const std::string& from) {
    std::vector<uint32_t> numbers;
    EXPECT_EQ(StoredMessageNumbers(PosixFiles(), from + "/area", numbers), 0);
    std::vector<StoredMessage> messages;
    for (uint32_t number : numbers) {
      StoredMessage message;
      EXPECT_EQ(ReadStoredMessage(PosixFiles(), StoredMessagePath(from + "/area", number), message), 0);
      messages.push_back(message);
    }
    return messages;
  }

  void Deliver(const std::string& to, const StoredMessage& message) {
    StoredMessage tossed = message;
    tossed.attribute = kMsgSent;
    uint32_t number = 0;
    ASSERT_EQ(WriteNewStoredMessage(PosixFiles(), to + "/area", tossed, number), 0);
  }

  // Every message `from` posted since the last carry, to `to`.
  void Carry(const std::string& from, const std::string& to) {
    std::size_t& done = carried_[{from, to}];
    const std::vector<StoredMessage> messages = Posted(from);
    for (std::size_t i = done; i < messages.size(); ++i) {
      // A tosser passes on its own board's messages and what it tossed in.
      Deliver(to, messages[i]);
    }
    done = messages.size();
  }

  // Every listing of every origin, as --net-dump gives it.
  std::string Dump(const std::string& name) {
    std::string dump;
    In(name, [&] {
      std::vector<OutboxLine> lines;
      ASSERT_EQ(ReadOutbox(PosixFiles(), lines), 0);
      std::map<std::string, uint64_t> versions;
      for (const OutboxLine& line : lines) versions[line.id] = line.seq;
      std::map<std::string, std::string> sorted;
      for (const StoredListing& listing : ReadAllListings(platform)) {
        const auto remote = RemoteOwnerOf(listing.owner);
        const std::string origin = remote ? FtnAddressText(*remote) : kAddresses.at(name);
        const uint64_t version = remote ? ListingVersion(listing.record) : versions[listing.record.id];
        std::string line = origin + " " + listing.record.id + " " + std::to_string(version);
        for (const auto& [key, value] : ListingFields(listing.record)) line += "|" + value;
        sorted[origin + listing.record.id] = line + "\n";
      }
      for (const auto& [key, line] : sorted) dump += line;
    });
    return dump;
  }

  std::map<std::pair<std::string, std::string>, std::size_t> carried_;
};

TEST_F(NetSyncTest, ChangesReachAnotherBoardOnce) {
  MakeBoard("A");
  MakeBoard("B");
  Local("A", {{"AAAAAAAA", "Alpha"}, {"BBBBBBBB", "Beta"}});
  const NetExportOutcome sent = Export("A");
  EXPECT_EQ(sent.problem, "");
  EXPECT_EQ(sent.changes, 2);
  EXPECT_EQ(sent.states, 1);
  Carry("A", "B");
  const NetImportOutcome read = Import("B");
  EXPECT_EQ(read.problem, "");
  EXPECT_EQ(read.read, 3);
  EXPECT_EQ(read.applied, 2);
  EXPECT_EQ(read.quarantined, 0);
  EXPECT_EQ(Dump("B"), Dump("A"));
  EXPECT_EQ(Dump("A"),
            "21:1/101 AAAAAAAA 1|Alpha|Sysop of Alpha||555-1234||||N|N|N|Y|N||\n"
            "21:1/101 BBBBBBBB 2|Beta|Sysop of Beta||555-1234||||N|N|N|Y|N||\n");
  EXPECT_EQ(ReadFile("B/Users.Idx"), "@21:1/101\r\n30000\r\n2\r\n~~~~\r\n");
  // Another board's listing is a listing file like any other, which says
  // where it came from and at which version.
  EXPECT_EQ(ReadFile("B/U30000-1.BBS"),
            "Alpha\r\nSysop of Alpha\r\n\r\n555-1234\r\n\r\n\r\n\r\nN\r\nN\r\nN\r\nY\r\nN\r\n\r\n\r\n"
            "\x1AId: AAAAAAAA\r\nOrigin: 21:1/101\r\nVersion: 1\r\n");

  // The same messages again (a tosser's duplicates): nothing changes.
  for (const StoredMessage& message : Posted("A")) Deliver("B", message);
  const std::string index = ReadFile("B/Users.Idx");
  EXPECT_EQ(Import("B").applied, 0);
  EXPECT_EQ(ReadFile("B/Users.Idx"), index);
  EXPECT_EQ(Dump("B"), Dump("A"));
  // Nothing new to post: nothing is posted.
  EXPECT_EQ(Export("A").changes, 0);
  EXPECT_EQ(Posted("A").size(), 3u);
}

TEST_F(NetSyncTest, TheHigherVersionWinsWhateverTheOrder) {
  MakeBoard("A");
  MakeBoard("B");
  Local("A", {{"AAAAAAAA", "Alpha"}});
  Export("A");
  Local("A", {{"AAAAAAAA", "Alpha, edited"}});
  Export("A");
  const std::vector<StoredMessage> posted = Posted("A");
  ASSERT_EQ(posted.size(), 3u);  // CHANGE 1, STATE, CHANGE 2
  Deliver("B", posted[2]);
  Deliver("B", posted[0]);
  EXPECT_EQ(Import("B").applied, 1);
  EXPECT_EQ(Dump("B"), Dump("A"));
  EXPECT_EQ(Dump("B"), "21:1/101 AAAAAAAA 2|Alpha, edited|Sysop of Alpha, edited||555-1234||||N|N|N|Y|N||\n");
}

TEST_F(NetSyncTest, ADeletedListingStaysDeletedWhenAnOldChangeComesLate) {
  MakeBoard("A");
  MakeBoard("B");
  Local("A", {{"AAAAAAAA", "Alpha"}, {"BBBBBBBB", "Beta"}});
  Export("A");
  Carry("A", "B");
  Import("B");
  Local("A", {{"BBBBBBBB", "Beta"}}, {"AAAAAAAA"});
  Export("A");
  const std::vector<StoredMessage> posted = Posted("A");
  Deliver("B", posted.back());  // the DELETE
  Import("B");
  Deliver("B", posted[0]);      // AAAAAAAA's first CHANGE, held back by a link
  Import("B");
  EXPECT_EQ(Dump("B"), "21:1/101 BBBBBBBB 2|Beta|Sysop of Beta||555-1234||||N|N|N|Y|N||\n");
}

TEST_F(NetSyncTest, AStateRemovesWhatIsGoneAndAsksForWhatIsMissing) {
  BHasHeardAlpha();
  // A deletes Alpha and adds two; of all that, B hears only the next STATE.
  Local("A", {{"CCCCCCCC", "Gamma"}, {"DDDDDDDD", "Delta"}}, {"AAAAAAAA"});
  Export("A", kStart + 7 * kDay);
  const std::vector<StoredMessage> posted = Posted("A");
  Deliver("B", posted.back());
  const NetImportOutcome read = Import("B");
  EXPECT_EQ(read.applied, 1);  // Alpha removed
  EXPECT_EQ(read.asked, 2);
  EXPECT_EQ(Dump("B"), "");
  // B asks again; A answers with the listings as they stand.
  EXPECT_EQ(Export("B").resends, 1);
  Carry("B", "A");
  Import("A");
  EXPECT_EQ(Export("A").changes, 2);
  Carry("A", "B");
  Import("B");
  EXPECT_EQ(Dump("B"), Dump("A"));
}

TEST_F(NetSyncTest, ForgedMessagesAreQuarantinedNeverApplied) {
  BHasHeardAlpha();
  const std::string before = Dump("B");
  const auto forger = GenerateNetKey();
  ASSERT_TRUE(forger);
  auto forge = [&](NetMessage message, bool sign, const NetKey& key) {
    message.origin = *ParseFtnAddress("21:1/101");
    message.fields.emplace_back("Key", HexText(key.publicKey));
    if (sign) message.signature = SignBytes(key, CanonicalText(message));
    StoredMessage stored;
    stored.text = EncodeNetMessage(message);
    Deliver("B", stored);
  };
  NetMessage change;
  change.kind = NetKind::kChange;
  change.serial = 77;
  change.fields = {{"Origin", "21:1/101"}, {"Id", "AAAAAAAA"}, {"Version", "99"}};
  ListingRecord forged;
  forged.boardName = "Forged";
  for (auto& field : ListingFields(forged)) change.fields.push_back(field);
  NetMessage del = change;
  del.kind = NetKind::kDelete;
  del.fields = {{"Origin", "21:1/101"}, {"Id", "AAAAAAAA"}, {"Version", "99"}};
  NetMessage otherOrigin = change;
  otherOrigin.fields[0].second = "21:1/102";
  forge(change, true, *forger);  // 5: signed with another key
  forge(del, true, *forger);     // 6
  forge(change, false, *forger); // 7: not signed
  forge(otherOrigin, true, *forger);  // 8
  std::string tampered = Posted("A")[0].text;
  tampered.replace(tampered.find("Alpha"), 5, "Omega");
  StoredMessage stored;
  stored.text = tampered;
  Deliver("B", stored);          // 9
  const NetImportOutcome read = Import("B");
  EXPECT_EQ(read.applied, 0);
  EXPECT_EQ(read.quarantined, 5);
  EXPECT_EQ(Dump("B"), before);
  In("B", [&] {
    EXPECT_EQ(QuarantinedMessages(PosixFiles()),
              (std::vector<std::string>{
                  "4.msg from 21:1/101 CHANGE AAAAAAAA: a key other than the one pinned for 21:1/101",
                  "5.msg from 21:1/101 DELETE AAAAAAAA: a key other than the one pinned for 21:1/101",
                  "6.msg from 21:1/101 CHANGE AAAAAAAA: no signature, and signatures are required",
                  "7.msg from 21:1/101 CHANGE AAAAAAAA: the listing's origin 21:1/102 is not the "
                  "message's 21:1/101",
                  "8.msg from 21:1/101 CHANGE AAAAAAAA: the CRC does not match the fields",
              }));
    EXPECT_EQ(ListDir(kQuarantineDir), "4.msg 5.msg 6.msg 7.msg 8.msg Quarantine.log");
  });
}

// Signed by its own board, and still not stored: a listing no caller of
// this board could have typed.
TEST_F(NetSyncTest, AListingNoCallerCouldTypeIsQuarantined) {
  BHasHeardAlpha();
  std::string problem;
  std::optional<NetKey> key;
  In("A", [&] { key = ReadNetKeyFile(PosixFiles(), kNetKeyFileName, problem); });
  ASSERT_TRUE(key) << problem;
  struct Row {
    const char* field;
    const char* value;
    const char* why;
  };
  const Row rows[] = {
      {"Web", "javascript:alert(1)",
       "4.msg from 21:1/101 CHANGE BBBBBBBB: web: a web address begins with http:// or https://"},
      {"Board", "A name far longer than thirty characters",
       "5.msg from 21:1/101 CHANGE BBBBBBBB: Board is 40 characters; at most 30"},
      {"Doors", "maybe", "6.msg from 21:1/101 CHANGE BBBBBBBB: Doors is not Y or N"},
      {"Sysop", "Line\rbreak", "7.msg from 21:1/101 CHANGE BBBBBBBB: Sysop holds a control character"},
  };
  uint32_t serial = 900;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.field);
    ListingRecord record;
    record.boardName = "Beta";
    NetMessage message;
    message.kind = NetKind::kChange;
    message.origin = *ParseFtnAddress("21:1/101");
    message.serial = serial++;
    message.fields = {{"Origin", "21:1/101"}, {"Id", "BBBBBBBB"}, {"Version", "5"}};
    for (auto& field : ListingFields(record)) {
      if (field.first == row.field) field.second = row.value;
      message.fields.push_back(field);
    }
    if (message.Field(row.field) == std::nullopt) message.fields.emplace_back(row.field, row.value);
    message.fields.emplace_back("Key", HexText(key->publicKey));
    message.signature = SignBytes(*key, CanonicalText(message));
    StoredMessage stored;
    stored.text = EncodeNetMessage(message);
    Deliver("B", stored);
    const std::string before = Dump("B");
    const NetImportOutcome read = Import("B");
    EXPECT_EQ(read.applied, 0);
    EXPECT_EQ(read.quarantined, 1);
    EXPECT_EQ(Dump("B"), before);
    In("B", [&] {
      const std::vector<std::string> kept = QuarantinedMessages(PosixFiles());
      ASSERT_FALSE(kept.empty());
      EXPECT_EQ(kept.back(), row.why);
    });
  }
}

TEST_F(NetSyncTest, ASilentBoardIsHiddenThenRemovedAndSaidSo) {
  BHasHeardAlpha();
  EXPECT_EQ(Import("B", kStart + 27 * kDay).notes, std::vector<std::string>{});
  EXPECT_EQ(Import("B", kStart + 28 * kDay).notes,
            std::vector<std::string>{"21:1/101 silent for 28 days: its 1 listings are hidden"});
  EXPECT_EQ(ReadFile("B/Users.Idx"), "~~~~\r\n");
  EXPECT_TRUE(Exists("B/U30000-1.BBS"));
  EXPECT_EQ(Import("B", kStart + 56 * kDay).notes,
            std::vector<std::string>{"21:1/101 silent for 56 days: its listings are removed"});
  EXPECT_FALSE(Exists("B/U30000-1.BBS"));
  EXPECT_EQ(ReadFile("B/Origins.dbk"), "");
}

TEST_F(NetSyncTest, AHiddenBoardHeardAgainIsShownAgain) {
  BHasHeardAlpha();
  Import("B", kStart + 30 * kDay);
  EXPECT_EQ(Dump("B"), "");
  Local("A", {{"AAAAAAAA", "Alpha"}, {"BBBBBBBB", "Beta"}});
  Export("A", kStart + 31 * kDay);
  Carry("A", "B");
  EXPECT_EQ(Import("B", kStart + 31 * kDay).notes,
            std::vector<std::string>{"21:1/101 is heard again: its listings are shown"});
  EXPECT_EQ(Dump("B"), Dump("A"));
}

// A run killed at its Nth changing call, for every N, then recovered and
// run again as the next cron run would: the end is the same as without the
// kill, and --check finds nothing to mend.
TEST_F(NetSyncTest, AKilledImportOrExportEndsAsIfNeverKilled) {
  MakeBoard("A");
  MakeBoard("B");
  Local("A", {{"AAAAAAAA", "Alpha"}, {"BBBBBBBB", "Beta"}, {"CCCCCCCC", "Gamma"}});
  Export("A");
  Carry("A", "B");
  Import("B");
  Local("A", {{"AAAAAAAA", "Alpha 2"}, {"DDDDDDDD", "Delta"}}, {"BBBBBBBB", "CCCCCCCC"});
  auto killedAt = [&](const std::string& board, int nth, bool import) -> bool {
    const pid_t child = fork();
    if (child == 0) {
      if (chdir(board.c_str()) != 0) _exit(2);
      KillAtCall kill(platform.Env(), nth);
      try {
        if (import) (void)NetImport(platform, config, LoadNetworkConfig(PosixFiles()), kStart);
        else (void)NetExport(platform, LoadNetworkConfig(PosixFiles()), kStart + 7 * kDay, false);
      } catch (const ProgramEnded&) {
        _exit(1);
      }
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFSIGNALED(status);
  };
  auto recover = [&](const std::string& board) {
    In(board, [&] {
      ChangeLock lock(PosixFiles());
      ASSERT_EQ(lock.Try(), 0);
      EXPECT_TRUE(RecoverChange(platform, config).ok);
    });
  };
  // The whole of it once, unkilled, for the end to compare with.
  const std::string snapshot = root.path() + "/snapshot";
  ASSERT_EQ(std::system(("cp -a A " + snapshot + "A && cp -a B " + snapshot + "B").c_str()), 0);
  Export("A", kStart + 7 * kDay);
  Carry("A", "B");
  Import("B");
  const std::string expected = Dump("B");
  EXPECT_EQ(expected, Dump("A"));
  int kills = 0;
  for (int nth = 1;; ++nth) {
    ASSERT_EQ(std::system(("rm -rf A B && cp -a " + snapshot + "A A && cp -a " + snapshot + "B B").c_str()), 0);
    carried_.clear();
    carried_[{"A", "B"}] = Posted("A").size();
    const bool exportKilled = killedAt("A", nth, false);
    if (exportKilled) recover("A");
    Export("A", kStart + 7 * kDay);
    Carry("A", "B");
    const bool importKilled = killedAt("B", nth, true);
    if (importKilled) recover("B");
    Import("B");
    SCOPED_TRACE(nth);
    EXPECT_EQ(Dump("B"), expected);
    In("B", [&] { EXPECT_EQ(QuarantinedMessages(PosixFiles()), std::vector<std::string>{}); });
    if (!exportKilled && !importKilled) break;
    ++kills;
  }
  EXPECT_GT(kills, 10);
  std::printf("killed runs checked: %d\n", kills);
}

}  // namespace
}  // namespace dialbook
