/*
 * Runs both parsers over tables of text and expected result, with the edges of the 16-bit range on
 * either side. The same text can differ between them: "+57" would be a number to ReadIndexNumber
 * but is none to CallerRecord.
 */
#include "doorio/record_number.h"

#include <gtest/gtest.h>

namespace dialbook {
namespace {

TEST(ReadIndexNumber, SixteenBitDecimal) {
  using Read = IndexNumber::Read;
  struct Row {
    const char* line;
    Read read;
    int16_t value;
  };
  // "99999999x" is already too large at its fifth digit, yet the scan goes on to the x, so it
  // reads as kNotANumber and not kOutOfRange.
  const Row rows[] = {
      {"3", Read::kNumber, 3},
      {"   57", Read::kNumber, 57},
      {"\t 7", Read::kNumber, 7},
      {"12  ", Read::kNumber, 12},
      {"-1", Read::kNumber, -1},
      {"+2", Read::kNumber, 2},
      {"007", Read::kNumber, 7},
      {"32767", Read::kNumber, 32767},
      {"-32768", Read::kNumber, -32768},
      // A blank line is a number lost, never 0.
      {"", Read::kBlank, 0},
      {"   ", Read::kBlank, 0},
      {"32768", Read::kOutOfRange, 0},
      {"-32769", Read::kOutOfRange, 0},
      {"99999999999999999999999", Read::kOutOfRange, 0},
      {"3x", Read::kNotANumber, 0},
      {"99999999x", Read::kNotANumber, 0},
      {"x", Read::kNotANumber, 0},
      {"-", Read::kNotANumber, 0},
      {"$1F", Read::kNotANumber, 0},
      {"1 2", Read::kNotANumber, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    const IndexNumber read = ReadIndexNumber(row.line);
    EXPECT_EQ(read.read, row.read);
    // A failed read returns only its kind, so value keeps its default of 0.
    EXPECT_EQ(read.value, row.value);
    EXPECT_EQ(static_cast<bool>(read), row.read == Read::kNumber);
  }
}

TEST(CallerRecord, PlainDigitsFromZeroTo32767) {
  struct Row {
    const char* text;
    std::optional<int16_t> number;
  };
  // Leading zeros leave the running value at 0, so their count does not matter.
  const Row rows[] = {
      {"57", 57},          {"0", 0},              {"0057", 57},           {"32767", 32767},
      {"000000000000000000001", 1},               {"32768", std::nullopt},
      {"99999999999", std::nullopt},              {"", std::nullopt},     {" 57", std::nullopt},
      {"+57", std::nullopt}, {"-1", std::nullopt}, {"5x", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const CallerRecord record(row.text);
    EXPECT_EQ(record.text(), row.text);
    // ASSERT, so that the number is dereferenced below only when both sides have one.
    ASSERT_EQ(record.number().has_value(), row.number.has_value());
    if (row.number) {
      EXPECT_EQ(record.number()->value, *row.number);
    }
  }
  EXPECT_EQ(RecordNumber{57}.Text(), "57");
  // Built directly, as CallerRecord never yields a negative number.
  EXPECT_EQ(RecordNumber{-3}.Text(), "-3");
}

}  // namespace
}  // namespace dialbook
