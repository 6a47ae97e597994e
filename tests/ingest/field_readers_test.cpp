/*
 * Tests AssembleInteger, which builds a number from a range of byte positions counted from 1 and
 * stored least significant first, and the fixed-width readers that take big- or little-endian
 * fields out of a FrameBuffer. Parameterized cases pin worked values, the signed and unsigned
 * reading of the top bit, and how bad bounds are reported through a UserMessageSink. A sweep of
 * every two-byte value and a set of 32-bit values holds the readers to AssembleInteger's results.
 * Offsets past the buffer must throw FieldReadError.
 */
#include "ingest/field_readers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_names.h"

namespace tavin1 {
namespace {

// Keeps each message shown, in order, so a test can compare the whole list at once.
struct RecordingSink : UserMessageSink {
  std::vector<std::string> messages;
  void ShowMessage(std::string_view text) override { messages.emplace_back(text); }
};

// One AssembleInteger call and its result; message says whether the bounds warning must appear
// exactly once.
struct AssembleCase {
  std::vector<std::uint8_t> bytes;  // positions 1 upward, least significant first
  std::int32_t start;
  std::int32_t end;
  bool isUnsigned;
  double expected;
  bool message;
};

class AssembleIntegerTest : public ::testing::TestWithParam<AssembleCase> {};

TEST_P(AssembleIntegerTest, GivesTheWorkedValue) {
  const AssembleCase& c = GetParam();
  RecordingSink sink;
  // A copy, because AssembleInteger takes end by reference and may write it back.
  std::int32_t end = c.end;
  EXPECT_EQ(AssembleInteger(c.bytes, 1, c.start, end, c.isUnsigned, &sink), c.expected);
  if (c.message) {
    EXPECT_EQ(sink.messages, std::vector<std::string>{"Start record can not be greater then End record...!"});
  } else {
    EXPECT_TRUE(sink.messages.empty());
  }
}

// Worked: 34 12 over positions 1 to 2 is 0x1234 = 4660; FE FF is 65534 unsigned and 65534 - 65536
// = -2 signed; 00 00 00 80 is 2^31, and signed it becomes -2^31. Start above end or below zero
// gives -1 and the message; start 0 or an end past the bytes gives 0 and no message.
INSTANTIATE_TEST_SUITE_P(
    WorkedValues, AssembleIntegerTest,
    ::testing::Values(AssembleCase{{0x34, 0x12}, 1, 2, true, 4660, false},
                      AssembleCase{{0xFE, 0xFF}, 1, 2, false, -2, false},
                      AssembleCase{{0xFE, 0xFF}, 1, 2, true, 65534, false},
                      AssembleCase{{0x00, 0x00, 0x00, 0x80}, 1, 4, false, -2147483648.0, false},
                      AssembleCase{{0x00, 0x00, 0x00, 0x80}, 1, 4, true, 2147483648.0, false},
                      // a single byte is never signed
                      AssembleCase{{0xFF, 0x80}, 2, 2, false, 128, false},
                      // bad bounds: a message and -1
                      AssembleCase{{1, 2, 3, 4}, 3, 2, true, -1, true},
                      AssembleCase{{1, 2, 3, 4}, -1, 2, true, -1, true},
                      // an index outside the array: 0 and no message
                      AssembleCase{{1, 2, 3, 4}, 0, 2, true, 0, false},
                      AssembleCase{{1, 2}, 1, 3, true, 0, false}),
    [](const auto& info) {
      // "Bytes_34_12_from_1_to_2_unsigned"
      std::string name = "Bytes";
      // to_string prints each byte in decimal, so the first case's name holds _52_18 rather than
      // the hex digits.
      for (const std::uint8_t b : info.param.bytes) name += "_" + std::to_string(b);
      name += "_from_" + std::to_string(info.param.start) + "_to_" + std::to_string(info.param.end);
      return test_support::CaseName(info.index, name + (info.param.isUnsigned ? "_unsigned" : "_signed"));
    });

// With end 0 the range runs to the last byte, position 4 here, and that position is stored back
// into end; 01 02 03 04 least significant first is 0x04030201.
TEST(AssembleInteger, EndOfZeroMeansTheUpperEndAndIsWrittenBack) {
  const std::vector<std::uint8_t> bytes{0x01, 0x02, 0x03, 0x04};
  std::int32_t end = 0;
  EXPECT_EQ(AssembleInteger(bytes, 1, 1, end, true), 0x04030201);
  EXPECT_EQ(end, 4);
}

// Puts the bytes at consecutive indices from position in a default frame; the same index is what
// the readers take.
FrameBuffer FrameWith(int position, std::vector<std::uint8_t> bytes) {
  FrameBuffer frame;
  for (std::uint8_t b : bytes) frame.bytes[static_cast<std::size_t>(position++)] = b;
  return frame;
}

TEST(FieldReaders, WorkedValues) {
  // Worked: 01 2C big-endian is 256 + 44 = 300; FF 38 as int16 is 0xFF38 - 65536 = -200.
  EXPECT_EQ(ReadUInt16BE(FrameWith(36, {0x01, 0x2C}), 36), 300);
  EXPECT_EQ(ReadUInt16BE(FrameWith(5, {0xFF, 0xFF}), 5), 65535);
  EXPECT_EQ(ReadInt16BE(FrameWith(5, {0xFF, 0xFF}), 5), -1);
  EXPECT_EQ(ReadInt16BE(FrameWith(5, {0xFF, 0x38}), 5), -200);
  EXPECT_EQ(ReadInt16BE(FrameWith(5, {0x80, 0x00}), 5), -32768);
  EXPECT_EQ(ReadInt16BE(FrameWith(5, {0x7F, 0xFF}), 5), 32767);
  // 10 27 00 00 little-endian is 0x2710 = 10000.
  EXPECT_EQ(ReadUInt32LE(FrameWith(5, {0x10, 0x27, 0x00, 0x00}), 5), 10000u);
  EXPECT_EQ(ReadUInt32BE(FrameWith(5, {0x7F, 0xFF, 0xFF, 0xFF}), 5), 2147483647u);
  EXPECT_EQ(ReadUInt32LE(FrameWith(5, {0xFF, 0xFF, 0xFF, 0x7F}), 5), 2147483647u);
  EXPECT_EQ(ReadInt8(FrameWith(5, {0xF6}), 5), -10);
  EXPECT_EQ(ReadInt8(FrameWith(5, {0x80}), 5), -128);
  EXPECT_EQ(ReadInt8(FrameWith(5, {0x7F}), 5), 127);
  EXPECT_EQ(ReadInt8(FrameWith(5, {0x00}), 5), 0);
}

// The 32-bit readers return unsigned values, so a set top bit gives 2^31 or more, never a negative
// number.
TEST(FieldReaders, ThirtyTwoBitFieldsKeepTheirFullUnsignedRange) {
  EXPECT_EQ(ReadUInt32BE(FrameWith(102, {0xFF, 0xFF, 0xFF, 0xFF}), 102), 4294967295u);
  EXPECT_EQ(ReadUInt32BE(FrameWith(102, {0x80, 0x00, 0x00, 0x00}), 102), 2147483648u);
  EXPECT_EQ(ReadUInt32LE(FrameWith(18, {0x00, 0x00, 0x00, 0x80}), 18), 2147483648u);
}

// The readers take a shortcut past AssembleInteger; hold them to its results.
TEST(FieldReaders, AgreeWithAssembleIntegerForEveryTwoByteValue) {
  // ASSERT stops at the first mismatch, so a wrong reader reports one value instead of thousands.
  for (int value = 0; value <= 0xFFFF; ++value) {
    const auto high = static_cast<std::uint8_t>(value >> 8);
    const auto low = static_cast<std::uint8_t>(value & 0xFF);
    const FrameBuffer frame = FrameWith(10, {high, low});
    const std::vector<std::uint8_t> lsbFirst{low, high};
    std::int32_t end = 2;
    ASSERT_EQ(ReadUInt16BE(frame, 10), AssembleInteger(lsbFirst, 1, 1, end, true)) << value;
    ASSERT_EQ(ReadInt16BE(frame, 10), AssembleInteger(lsbFirst, 1, 1, end, false)) << value;
  }
  // Values at both ends and on each side of the sign bit.
  for (std::uint64_t value : {0ull, 1ull, 0x12345678ull, 0x7FFFFFFFull, 0x80000000ull, 0xDEADBEEFull, 0xFFFFFFFFull}) {
    const std::vector<std::uint8_t> lsbFirst{static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                             static_cast<std::uint8_t>(value >> 16),
                                             static_cast<std::uint8_t>(value >> 24)};
    std::int32_t end = 4;
    const double assembled = AssembleInteger(lsbFirst, 1, 1, end, true);
    EXPECT_EQ(ReadUInt32LE(FrameWith(3, lsbFirst), 3), assembled);
    // The same four bytes reversed, for the big-endian reader.
    EXPECT_EQ(ReadUInt32BE(FrameWith(3, {lsbFirst[3], lsbFirst[2], lsbFirst[1], lsbFirst[0]}), 3), assembled);
  }
}

// From these bounds a field must lie within positions 1 to 512: a 4-byte read at 509 ends at 512
// and passes, one at 510 would need 513, a 2-byte read at 512 needs 513, and position 0 is below
// the range.
TEST(FieldReaders, FieldsOutsideTheBufferFail) {
  const FrameBuffer frame;
  EXPECT_THROW(ReadUInt16BE(frame, 512), FieldReadError);
  EXPECT_THROW(ReadUInt32BE(frame, 510), FieldReadError);
  EXPECT_THROW(ReadInt8(frame, 0), FieldReadError);
  EXPECT_NO_THROW(ReadUInt32LE(frame, 509));
}

}  // namespace
}  // namespace tavin1
