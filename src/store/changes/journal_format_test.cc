/*
 * Pins down the checksum and how the journal reader behaves. One two-record journal, built by the
 * encoder, is parsed whole, then cut at each length, then with each single bit flipped; the parser
 * must report a torn tail or damage rather than hand back an altered record. The last test gives
 * it foreign text, alone and after a good record.
 */
#include "store/changes/journal_format.h"

#include <gtest/gtest.h>

namespace dialbook {
namespace {

TEST(Crc32c, KnownValues) {
  EXPECT_EQ(Crc32c(""), 0u);
  EXPECT_EQ(Crc32c("123456789"), 0xE3069283u);
  // Built by count, since a literal of zero bytes would end at the first one and be checksummed as
  // empty.
  EXPECT_EQ(Crc32c(std::string(32, '\0')), 0x8A9136AAu);
}

std::string TwoRecords() {
  return EncodeJournalRecord(JournalRecordType::kBegin, "DELETE") +
         EncodeJournalRecord(JournalRecordType::kDeletePlan, "57\n2\n3\n");
}

TEST(ParseJournal, ReadsWholeRecordsInOrder) {
  const JournalContents read = ParseJournal(TwoRecords());
  ASSERT_EQ(read.records.size(), 2u);
  EXPECT_EQ(read.records[0].type, JournalRecordType::kBegin);
  EXPECT_EQ(read.records[0].payload, "DELETE");
  EXPECT_EQ(read.records[1].type, JournalRecordType::kDeletePlan);
  EXPECT_EQ(read.records[1].payload, "57\n2\n3\n");
  EXPECT_FALSE(read.tornTail);
  EXPECT_EQ(read.damage, "");
}

// A crash while a record is appended leaves a prefix of it (or, on some
// file systems, zero bytes): every cut is a torn tail, never a record.
TEST(ParseJournal, EveryCutIsATornTail) {
  const std::string whole = TwoRecords();
  const std::size_t first = EncodeJournalRecord(JournalRecordType::kBegin, "DELETE").size();
  for (std::size_t cut = 1; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    // A cut exactly between the two records leaves a whole journal of one record, with nothing
    // torn to report.
    if (cut == first) continue;
    for (const std::string& bytes :
         {whole.substr(0, cut), whole.substr(0, cut) + std::string(whole.size() - cut, '\0')}) {
      const JournalContents read = ParseJournal(bytes);
      EXPECT_TRUE(read.tornTail);
      EXPECT_EQ(read.damage, "");
      // The first record is read back as soon as the cut lies past its end, whatever became of the
      // second.
      EXPECT_EQ(read.records.size(), cut < first ? 0u : 1u);
    }
  }
}

// Any flipped bit is damage or a torn tail, never a different record.
TEST(ParseJournal, EveryFlippedBitIsNoticed) {
  const std::string whole = TwoRecords();
  for (std::size_t at = 0; at < whole.size(); ++at) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string bytes = whole;
      bytes[at] = static_cast<char>(bytes[at] ^ (1 << bit));
      const JournalContents read = ParseJournal(bytes);
      EXPECT_TRUE(read.tornTail || !read.damage.empty()) << at << " " << bit;
      EXPECT_LT(read.records.size(), 2u);
    }
  }
}

TEST(ParseJournal, ForeignBytesAreDamage) {
  EXPECT_EQ(ParseJournal("DELETE\r\n57\r\n1\r\n1\r\nrenamed x\r\n").damage,
            "record 1 (at byte 0) is damaged");
  // The ADD record takes 12 bytes, so the foreign text starts at offset 12; the message counts
  // records from 1.
  EXPECT_EQ(ParseJournal(EncodeJournalRecord(JournalRecordType::kBegin, "ADD") + "ADD\r\n.......").damage,
            "record 2 (at byte 12) is damaged");
  EXPECT_EQ(ParseJournal("").records.size(), 0u);
}

}  // namespace
}  // namespace dialbook
