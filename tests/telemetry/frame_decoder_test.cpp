/*
 * Checks DecodeTelemetryFrame and CallSignText on frames built with the generator's builder,
 * copied into a FrameBuffer and decoded with an ISO date pattern. The tests cover the
 * little-endian time fields, per-channel scaling and signedness, the decoded kind of every
 * channel, and how call sign bytes are halved and ordered.
 */
#include "telemetry/frame_decoder.h"

#include <gtest/gtest.h>

#include "telemetry/channel_catalogue.h"
#include "telemetry/value_format.h"
#include "tests/support/test_frames.h"

namespace tavin1 {
namespace {

using testing::TelemetryFrame;

const PatternDateTimeFormatter kIso("yyyy-MM-dd HH:mm:ss");

FrameBuffer BufferOf(const TelemetryFrame& frame) {
  FrameBuffer buffer;
  // Array index k goes to buffer index k+1, so the buffer index equals the builder's 1-based
  // position; index 0 is not written.
  for (std::size_t k = 0; k < frame.Array().size(); ++k) buffer.bytes[k + 1] = frame.Array()[k];
  return buffer;
}

TelemetryRecord Decode(const TelemetryFrame& frame, std::string_view receiveTime = "") {
  TelemetryRecord record;
  DecodeTelemetryFrame(BufferOf(frame), receiveTime, kIso, record);
  return record;
}

TEST(DecodeTelemetryFrame, TimesAndReceiveTime) {
  // Position 18 holds the bytes of 0x5A9D5E00 = 1520262656 lowest first, giving 15:10:56, and
  // position 22 holds 0x00015FCD = 90061 = 1 day, 1 hour, 1 minute and 1 second.
  const TelemetryRecord record =
      Decode(TelemetryFrame().Set(18, {0x00, 0x5E, 0x9D, 0x5A}).Set(22, {0xCD, 0x5F, 0x01, 0x00}), "2018-03-05 15:11:02");
  EXPECT_EQ(record.obcTime, "2018-03-05 15:10:56");
  EXPECT_EQ(record.uptime, "90061 -> 1d 01:01:01");
  EXPECT_EQ(record.receiveTime, "2018-03-05 15:11:02");
  EXPECT_EQ(Decode(TelemetryFrame()).uptime, "0 -> 0d 00:00:00");
}

TEST(DecodeTelemetryFrame, ThirtyTwoBitFieldsAbove2To31DecodeTheWholeFrame) {
  const TelemetryRecord record = Decode(TelemetryFrame()
                                            .Set(18, {0x00, 0x00, 0x00, 0x80})
                                            .Set(22, {0xFF, 0xFF, 0xFF, 0xFF})
                                            .Set(102, {0xFF, 0xFF, 0xFF, 0xFF})
                                            .Set(148, {0xFF, 0xFE}));
  // 0x80000000 = 2147483648 is read as unsigned, one second past the largest signed 32-bit time.
  EXPECT_EQ(record.obcTime, "2038-01-19 03:14:08");
  EXPECT_EQ(record.uptime, "4294967295 -> 49710d 06:28:15");
  // Four 0xFF bytes stay 4294967295 rather than -1, in hex and in the two-decimal text too.
  EXPECT_EQ(record.channels[45], ChannelValue::Int32(4294967295));
  EXPECT_EQ(HexText(record.channels[45]), "&HFFFFFFFF");
  std::string csv;
  AppendTwoDecimals(csv, record.channels[45], '.');
  EXPECT_EQ(csv, "4294967295.00");
  EXPECT_EQ(record.channels[67], ChannelValue::Int16(-2));  // the last channel is reached
}

TEST(DecodeTelemetryFrame, ChannelWorkedValues) {
  struct Case {
    int channel;
    int position;
    std::vector<std::uint8_t> bytes;
    ChannelValue expected;
  };
  // Worked values: one-byte channel 0 scales raw by 100/256 (0x80 = 128 gives 50); two-byte values
  // are read most significant first (0x012C = 300, 0x0320 = 800) before their factor and offset;
  // 0xF6 and 0x80 come out signed as -10 and -128.
  const Case cases[] = {
      {0, 26, {0x80}, ChannelValue::Double(50)},
      {0, 26, {0xFF}, ChannelValue::Double(99.609375)},
      {2, 28, {0x08}, ChannelValue::Double(3.125)},
      {3, 29, {0xF6}, ChannelValue::Int16(-10)},
      {4, 30, {0x01}, ChannelValue::UnsignedByte(1)},
      {5, 31, {0xFF, 0xFF}, ChannelValue::Int32(65535)},
      {8, 36, {0x01, 0x2C}, ChannelValue::Double(300 * 1.46484)},
      {25, 61, {0x00, 0x00}, ChannelValue::Double(-276.19)},
      {25, 61, {0x03, 0x20}, ChannelValue::Double(800 * 0.377722 - 276.19)},
      {32, 75, {0x03, 0x34}, ChannelValue::Double(820 * 0.008971)},
      {43, 98, {0x80, 0x00}, ChannelValue::Int32(32768)},
      {50, 122, {0x5A, 0x9D, 0x5E, 0x00}, ChannelValue::Int32(1520262656)},
      {52, 128, {0x80}, ChannelValue::Int16(-128)},
      {62, 138, {0xFF, 0xFF}, ChannelValue::Int16(-1)},
      {67, 148, {0x7F, 0xFF}, ChannelValue::Int16(32767)},
  };
  for (const Case& c : cases) {
    TelemetryFrame frame;
    int position = c.position;
    // Multi-byte cases are written one byte per position, starting at c.position.
    for (std::uint8_t b : c.bytes) frame.Set(position++, {b});
    EXPECT_EQ(Decode(frame).channels[static_cast<std::size_t>(c.channel)], c.expected) << "channel " << c.channel;
  }
}

TEST(DecodeTelemetryFrame, EveryChannelHasTheCataloguedKindAndPosition97IsUnread) {
  TelemetryFrame frame;
  // p * 37 truncated to a byte puts a varying value at every position from 18 to 149.
  for (int p = 18; p <= 149; ++p) frame.Set(p, {static_cast<std::uint8_t>(p * 37)});
  const TelemetryRecord record = Decode(frame);
  for (int i = 0; i < kChannelCount; ++i) {
    EXPECT_EQ(record.channels[static_cast<std::size_t>(i)].Kind(), ChannelCatalogue()[static_cast<std::size_t>(i)].kind)
        << "channel " << i;
  }
  // Changing only position 97 must leave every channel as it was.
  const TelemetryRecord changed = Decode(frame.Set(97, {0x5A}));
  EXPECT_EQ(changed.channels, record.channels);
}

TEST(CallSignText, HalvesRoundToEvenAndSourceComesFirst) {
  TelemetryFrame frame;
  const std::string dest = "QZ0QZ ";
  const std::string source = "TAVIN1";
  for (int k = 0; k < 6; ++k) {
    // Each character is stored shifted left by one; dest fills positions 2-7 and source 9-14.
    frame.Set(2 + k, {static_cast<std::uint8_t>(dest[static_cast<std::size_t>(k)] << 1)});
    frame.Set(9 + k, {static_cast<std::uint8_t>(source[static_cast<std::size_t>(k)] << 1)});
  }
  EXPECT_EQ(CallSignText(BufferOf(frame)), "TAVIN1 -> QZ0QZ ");

  // Halving 0x40, 0x41, 0x43 and 0xFF gives 32, 32.5, 33.5 and 127.5; rounding halves to even
  // yields 32, 32, 34 and 128, that is two spaces, a double quote and byte 128.
  frame.Set(9, {0x40, 0x41, 0x43, 0xFF});
  const std::string text = CallSignText(BufferOf(frame));
  ASSERT_EQ(text.size(), 16u);
  EXPECT_EQ(text.substr(0, 4), std::string("  \"") + static_cast<char>(128));
}

}  // namespace
}  // namespace tavin1
