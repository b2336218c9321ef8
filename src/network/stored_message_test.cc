#include <gtest/gtest.h>

#include "doorio/testing/fault_injection.h"
#include "doorio/testing/temp_dir.h"
#include "network/stored_message.h"

namespace dialbook {
namespace {

using namespace std::string_literals;

StoredMessage Sample() {
  StoredMessage message;
  message.fromUserName = "Dialbook";
  message.toUserName = "All";
  message.subject = "CHANGE 21:1/101 K7Q2M9XA";
  message.dateTime = StoredDateTime(1798882200);  // 2027-01-02 09:30:00 UTC
  message.orig = {21, 1, 101, 0};
  message.dest = {21, 1, 0, 0};
  message.attribute = kMsgLocal;
  message.text = "line one\rline two\r";
  return message;
}

TEST(StoredMessage, IsWrittenAsFts0001Says) {
  const std::string bytes = EncodeStoredMessage(Sample());
  ASSERT_EQ(bytes.size(), kStoredHeaderSize + 18 + 1);
  EXPECT_EQ(bytes.substr(0, 36), "Dialbook" + std::string(28, '\0'));
  EXPECT_EQ(bytes.substr(36, 36), "All" + std::string(33, '\0'));
  EXPECT_EQ(bytes.substr(72, 72), "CHANGE 21:1/101 K7Q2M9XA" + std::string(48, '\0'));
  EXPECT_EQ(bytes.substr(144, 20), "02 Jan 27  09:30:00\0"s);
  // timesRead, destNode, origNode, cost, origNet, destNet, destZone,
  // origZone, destPoint, origPoint, replyTo, attribute, nextReply.
  EXPECT_EQ(bytes.substr(164, 26),
            "\0\0" "\0\0" "\x65\0" "\0\0" "\x01\0" "\x01\0" "\x15\0" "\x15\0" "\0\0" "\0\0" "\0\0"
            "\0\x01" "\0\0"s);
  EXPECT_EQ(bytes.substr(190), "line one\rline two\r\0"s);
  EXPECT_EQ(DecodeStoredMessage(bytes), Sample());
}

TEST(StoredMessage, KeepsToItsFieldsWidths) {
  StoredMessage message = Sample();
  message.fromUserName = std::string(50, 'F');
  message.subject = std::string(80, 'S');
  message.text = "cut\0here"s;
  const auto read = DecodeStoredMessage(EncodeStoredMessage(message));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->fromUserName, std::string(35, 'F'));
  EXPECT_EQ(read->subject, std::string(71, 'S'));
  EXPECT_EQ(read->text, "cut");
  EXPECT_EQ(DecodeStoredMessage(std::string(189, 'x')), std::nullopt);
  // A file that ends without the NUL still has its text.
  std::string noNul = EncodeStoredMessage(Sample());
  noNul.pop_back();
  EXPECT_EQ(DecodeStoredMessage(noNul)->text, Sample().text);
}

TEST(StoredMessage, NewOnesAreNumberedAboveTheRestAndNeverOne) {
  TempDir dir;
  ASSERT_EQ(mkdir("area", 0755), 0);
  uint32_t number = 0;
  ASSERT_EQ(WriteNewStoredMessage(PosixFiles(), "area", Sample(), number), 0);
  EXPECT_EQ(number, 2u);
  WriteFile("area/7.msg", "x");
  WriteFile("area/9.MSG", "x");   // the tosser reads lower-case names only
  WriteFile("area/08.msg", "x");  // not a number as the tosser writes one
  WriteFile("area/notes.txt", "x");
  ASSERT_EQ(WriteNewStoredMessage(PosixFiles(), "area", Sample(), number), 0);
  EXPECT_EQ(number, 8u);
  std::vector<uint32_t> numbers;
  ASSERT_EQ(StoredMessageNumbers(PosixFiles(), "area", numbers), 0);
  EXPECT_EQ(numbers, (std::vector<uint32_t>{2, 7, 8}));
  StoredMessage read;
  ASSERT_EQ(ReadStoredMessage(PosixFiles(), "area/8.msg", read), 0);
  EXPECT_EQ(read, Sample());
  EXPECT_EQ(ReadStoredMessage(PosixFiles(), "area/7.msg", read), EBADMSG);
  EXPECT_EQ(ListDir("area"), "08.msg 2.msg 7.msg 8.msg 9.MSG notes.txt");
}

TEST(StoredMessage, AFailedWriteLeavesTheAreaAsItWas) {
  TempDir dir;
  ASSERT_EQ(mkdir("area", 0755), 0);
  for (FileCall call : {FileCall::kWrite, FileCall::kSync, FileCall::kClose, FileCall::kRename}) {
    SCOPED_TRACE(static_cast<int>(call));
    ScopedFault fault;
    fault.Fail(call, "dialbook-new.tmp", EIO);
    uint32_t number = 0;
    EXPECT_EQ(WriteNewStoredMessage(fault, "area", Sample(), number), EIO);
    EXPECT_EQ(ListDir("area"), "");
  }
}

}  // namespace
}  // namespace dialbook
