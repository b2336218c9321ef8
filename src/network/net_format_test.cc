/*
 * Holds the network code to its text formats: addresses, CRC, escapes, whole messages, split
 * STATEs and the [network] settings. Most tests walk a table of rows and name the row with
 * SCOPED_TRACE when it fails. Messages are checked both byte for byte and by reading them back,
 * with Change() supplying the sample. Problem texts are compared word for word, so rewording one
 * in the code means changing it here as well.
 */
#include <gtest/gtest.h>

#include "listings/ftn_address.h"
#include "network/net_config.h"
#include "network/net_message.h"

namespace dialbook {
namespace {

using namespace std::string_literals;

// The refused rows set the limits: a zone of 0, a number over 65535, a part left empty, and blanks
// or a domain around the address.
TEST(FtnAddress, ReadsTheNetworksForms) {
  struct Row {
    const char* text;
    std::optional<FtnAddress> address;
  };
  const Row rows[] = {
      {"21:1/101", FtnAddress{21, 1, 101, 0}},
      {"2:280/464.3", FtnAddress{2, 280, 464, 3}},
      {"1:65535/65535.65535", FtnAddress{1, 65535, 65535, 65535}},
      {"1:2/3.0", FtnAddress{1, 2, 3, 0}},
      {"0:1/1", std::nullopt},
      {"1:1/65536", std::nullopt},
      {"1:1", std::nullopt},
      {"1:1/", std::nullopt},
      {"1:/1", std::nullopt},
      {"1:1/1.", std::nullopt},
      {"1:1/1 ", std::nullopt},
      {" 1:1/1", std::nullopt},
      {"1:1/1@fidonet", std::nullopt},
      {"1:-1/1", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(ParseFtnAddress(row.text), row.address);
    // A point of 0 is not written out, so "1:2/3.0" would come back as "1:2/3"; such rows are
    // checked for reading alone.
    if (row.address && row.address->point != 0) {
      EXPECT_EQ(FtnAddressText(*row.address), row.text);
    }
  }
  EXPECT_EQ(FtnAddressText({21, 1, 101, 0}), "21:1/101");
}

TEST(Crc32, IsTheIeeeCrc) {
  // The well-known check value of CRC-32 for the nine digits; another polynomial, start value or
  // bit order would give a different number.
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(Crc32(""), 0u);
}

// Control bytes, DEL, the percent sign and blanks at the end are escaped; bytes from 0x80 up and
// other blanks stay as they are. The percent sign has to be among them, or a value holding "%25"
// could not be told from an escaped "%".
TEST(NetFieldValue, EscapesWhatAGatewayWouldChange) {
  struct Row {
    const char* name;
    std::string value;
    std::string text;
  };
  const Row rows[] = {
      {"plain", "Joe's BBS", "Joe's BBS"},
      {"CP437 kept", "Caf\x82 \xB0\xB1", "Caf\x82 \xB0\xB1"},
      {"percent", "100%", "100%25"},
      {"controls", "a\rb\x01" "c\x7F", "a%0Db%01c%7F"},
      {"NUL", "a\0b"s, "a%00b"},
      {"trailing blanks", "Node 1  ", "Node 1%20%20"},
      {"only blanks", "  ", "%20%20"},
      {"inner blanks kept", " a b", " a b"},
      {"empty", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Both directions are checked on the same row, so decoding has to undo encoding exactly.
    EXPECT_EQ(EncodeFieldValue(row.value), row.text);
    EXPECT_EQ(DecodeFieldValue(row.text), row.value);
  }
  // An escape cut short or with a digit that is not hex gives no value at all, not the text taken
  // literally.
  for (const char* bad : {"%", "%4", "%G0", "a%0"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(DecodeFieldValue(bad), std::nullopt);
  }
}

// The sample holds the awkward values: a percent sign, blanks at the end and an empty field. It is
// unsigned until a test sets a signature.
NetMessage Change() {
  NetMessage message;
  message.kind = NetKind::kChange;
  message.origin = {21, 1, 101, 0};
  message.serial = 42;
  message.fields = {{"Id", "K7Q2M9XA"}, {"Version", "3"}, {"Board", "The 100% Board  "},
                    {"Hours", ""}};
  return message;
}

// The CRC is taken over a different text from the one sent: values unescaped, lines ended with LF,
// and "Hours: " with its blank, where the message has "Hours:" and CR. Serial 42 is 0000002a in
// both.
TEST(NetMessage, IsWrittenAsTheFormatSays) {
  NetMessage message = Change();
  message.signature = std::string(64, '\xAB');
  std::string signatureHex;
  for (int i = 0; i < 64; ++i) signatureHex += "ab";
  const uint32_t crc = Crc32(
      "DIALBOOK 1 CHANGE\nMSGID 21:1/101 0000002a\n"
      "Id: K7Q2M9XA\nVersion: 3\nBoard: The 100% Board  \nHours: \n");
  // Eight hex digits and the closing NUL.
  char crcText[9];
  std::snprintf(crcText, sizeof crcText, "%08X", crc);
  // The literals are split after \x01 because a hex escape takes in all hex digits that follow,
  // and the C of CHRS or the D of DIALBOOK would be read as part of it.
  EXPECT_EQ(EncodeNetMessage(message),
            "\x01" "MSGID: 21:1/101 0000002a\r"
            "\x01" "CHRS: CP437 2\r"
            "\x01" "DIALBOOK: 1 CHANGE\r"
            "Id: K7Q2M9XA\r"
            "Version: 3\r"
            "Board: The 100%25 Board%20%20\r"
            "Hours:\r"
            "\x01" "DIALBOOK-CRC: " + std::string(crcText) + "\r"
            "\x01" "DIALBOOK-SIG: " + signatureHex + "\r");
}

TEST(NetMessage, ReadsBackWhatATosserPassesOn) {
  NetMessage message = Change();
  message.signature = std::string(64, '\x01');
  // A tosser adds its own lines around ours and may end lines with LF.
  std::string text = EncodeNetMessage(message);
  // Lines before and after the message must neither count as fields nor enter the CRC.
  text = "\x01" "PID: CrashMail 1.7\r" + text +
         "--- Dialbook\r * Origin: A board (21:1/101)\rSEEN-BY: 1/101 102\r\x01" "PATH: 1/101\r";
  const ReadMessage read = DecodeNetMessage(text);
  EXPECT_TRUE(read.isDialbook);
  EXPECT_EQ(read.problem, "");
  EXPECT_EQ(read.message.kind, NetKind::kChange);
  EXPECT_EQ(read.message.origin, message.origin);
  EXPECT_EQ(read.message.serial, 42u);
  EXPECT_EQ(read.message.fields, message.fields);
  EXPECT_EQ(read.message.signature, message.signature);

  std::string lf = EncodeNetMessage(message);
  // The CRC still matches with each CR turned into LF, since it does not cover the line ends as
  // sent.
  for (char& ch : lf) ch = ch == '\r' ? '\n' : ch;
  EXPECT_EQ(DecodeNetMessage(lf).problem, "");
}

TEST(NetMessage, NamesWhyAMessageCannotBeApplied) {
  const std::string good = EncodeNetMessage(Change());
  // `from` must occur in the message: otherwise find gives npos and replace throws.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  struct Row {
    const char* name;
    std::string text;
    std::string problem;
  };
  // Rows show which fault is named first. "%2" in place of "%25" would upset the CRC too, yet the
  // escape is reported; the short signature comes after an intact CRC line, so the signature is
  // what is named. A changed origin shows that the CRC covers the MSGID.
  const Row rows[] = {
      {"a field changed", replaced("Version: 3", "Version: 4"), "the CRC does not match the fields"},
      {"a field dropped", replaced("Version: 3\r", ""), "the CRC does not match the fields"},
      {"another origin", replaced("21:1/101", "21:1/102"), "the CRC does not match the fields"},
      {"a bad escape", replaced("%25", "%2"), "field Board has a bad %XX"},
      {"no MSGID", replaced("\x01MSGID: 21:1/101 0000002a\r", ""), "no MSGID"},
      {"a MSGID without serial", replaced(" 0000002a", ""), "a MSGID that is not an address and a serial"},
      {"no CRC", good.substr(0, good.find("\x01" "DIALBOOK-CRC")), "no CRC"},
      {"a later version", replaced("DIALBOOK: 1 CHANGE", "DIALBOOK: 2 CHANGE"),
       "a DIALBOOK kludge this version does not read: 2 CHANGE"},
      {"a short signature", good + "\x01" "DIALBOOK-SIG: abcd\r", "a signature that is not 128 hex digits"},
      {"not ours", "Hello\rWorld\r", "not a Dialbook message (no DIALBOOK kludge)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(DecodeNetMessage(row.text).problem, row.problem);
  }
}

// 2000 entries are more than one part holds, so the split has to happen.
TEST(NetState, IsSplitIntoPartsThatFit) {
  const FtnAddress origin{21, 1, 101, 0};
  const NetFields common = {{"Key", std::string(64, 'f')}, {"Upto", "1234"}};
  NetFields entries;
  for (int i = 0; i < 2000; ++i) {
    entries.emplace_back("Listing", "ID" + std::to_string(100000 + i) + " " + std::to_string(i) +
                                        " 1A2B3C4D");
  }
  const std::vector<NetFields> parts = SplitState(origin, common, entries);
  ASSERT_GT(parts.size(), 1u);
  NetFields seen;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    SCOPED_TRACE(i);
    NetMessage message;
    message.kind = NetKind::kState;
    message.origin = origin;
    message.serial = 0xFFFFFFFFu;
    // A signature of full length, so that the size compared with the limit is that of a signed
    // message.
    message.signature = std::string(64, '\0');
    message.fields = parts[i];
    EXPECT_LE(EncodeNetMessage(message).size(), kStatePartLimit);
    ASSERT_GE(parts[i].size(), 3u);
    // Each part starts with the two common fields, then "Part" as "1/3", then its entries from
    // index 3 on.
    EXPECT_EQ(NetFields(parts[i].begin(), parts[i].begin() + 2), common);
    EXPECT_EQ(parts[i][2], (std::pair<std::string, std::string>(
                               "Part", std::to_string(i + 1) + "/" + std::to_string(parts.size()))));
    seen.insert(seen.end(), parts[i].begin() + 3, parts[i].end());
  }
  // The parts joined in order give back the entries, with none lost, doubled or moved.
  EXPECT_EQ(seen, entries);

  // A board without listings still gets one part, so it can state that it has none.
  const std::vector<NetFields> empty = SplitState(origin, common, {});
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0].back().second, "1/1");
}

// The mixed case of "[Network]" and "No" is deliberate input: section names and yes or no are read
// in either case.
TEST(NetworkConfig, ReadsEverySetting) {
  const NetworkConfig config = ParseNetworkConfig(
      "[exports]\nhtml = a.html\n"
      "[Network]\n"
      "address = 21:1/101.2\narea = FSX_DIALBOOK\narea_path = /var/spool/ftn/dialbook\n"
      "records = 20000-20999\nstate_days = 3\nhide_after_days = 9\nremove_after_days = 12\n"
      "signatures = No\n");
  EXPECT_TRUE(config.usable());
  EXPECT_EQ(config.address, (FtnAddress{21, 1, 101, 2}));
  EXPECT_EQ(config.area, "FSX_DIALBOOK");
  EXPECT_EQ(config.areaPath, "/var/spool/ftn/dialbook");
  EXPECT_EQ(config.firstRecord, 20000);
  EXPECT_EQ(config.lastRecord, 20999);
  EXPECT_EQ(config.stateDays, 3);
  EXPECT_EQ(config.hideAfterDays, 9);
  EXPECT_EQ(config.removeAfterDays, 12);
  EXPECT_FALSE(config.signatures);

  // Just the three required keys; the rest must come from the struct's defaults.
  const NetworkConfig defaults =
      ParseNetworkConfig("[network]\naddress = 1:2/3\narea = X\narea_path = area\n");
  EXPECT_TRUE(defaults.usable());
  EXPECT_EQ(defaults.firstRecord, 30000);
  EXPECT_EQ(defaults.lastRecord, 32767);
  EXPECT_EQ(defaults.stateDays, 7);
  EXPECT_TRUE(defaults.signatures);

  EXPECT_FALSE(ParseNetworkConfig("[exports]\nhtml = a.html\n").present);
  EXPECT_FALSE(ParseNetworkConfig("").present);
}

// Problems come in file order, then missing keys, then the comparison of the periods, here 20 days
// against 30. The second area is reported as a repeat although the first was refused.
TEST(NetworkConfig, NamesEachValueItCannotUse) {
  const NetworkConfig config = ParseNetworkConfig(
      "[network]\n"
      "address = 21:1\narea = FSX DIALBOOK\nrecords = 30000-40000\nstate_days = 0\n"
      "hide_after_days = 30\nremove_after_days = 20\nsignatures = maybe\nsecret = 1\n"
      "area = again\n");
  EXPECT_EQ(config.problems,
            (std::vector<std::string>{
                "Dialbook.ini [network] address \"21:1\" is not an FTN address (zone:net/node or "
                "zone:net/node.point)",
                "Dialbook.ini [network] area \"FSX DIALBOOK\" is not an echo tag (1 to 60 "
                "characters, no blanks)",
                "Dialbook.ini [network] records \"30000-40000\" is not a range FIRST-LAST of "
                "record numbers from 0 to 32767",
                "Dialbook.ini [network] state_days \"0\" is not a number of days from 1 to 3650",
                "Dialbook.ini [network] signatures \"maybe\" is neither yes nor no",
                "Dialbook.ini [network] secret is not a setting of [network]",
                "Dialbook.ini [network] area is given more than once",
                "Dialbook.ini [network] area_path is missing",
                "Dialbook.ini [network] remove_after_days is shorter than hide_after_days: a "
                "board is hidden before it is removed",
            }));
  EXPECT_FALSE(config.usable());
}

// A value or key holding a terminal's codes is shown as --list shows names.
TEST(NetworkConfig, TheSysopsTextInAProblemFormsNoTerminalCode) {
  const NetworkConfig config = ParseNetworkConfig(
      "[network]\naddress = \x1b]0;owned\x07\narea = X\narea_path = a\n\x1b[2J = 1\n");
  // ESC and BEL come out as the UTF-8 of their CP437 pictures, an arrow and a bullet. The key
  // shows "[2j" because keys are put in lower case before they are named.
  EXPECT_EQ(config.problems,
            (std::vector<std::string>{
                "Dialbook.ini [network] address \"\xE2\x86\x90]0;owned\xE2\x80\xA2\" is not an FTN "
                "address (zone:net/node or zone:net/node.point)",
                "Dialbook.ini [network] \xE2\x86\x90[2j is not a setting of [network]",
            }));
}

}  // namespace
}  // namespace dialbook
