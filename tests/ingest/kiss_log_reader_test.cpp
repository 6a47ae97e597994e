/*
 * Tests KissLogReader, which takes a KISS log in chunks through Feed, splits it at C0 bytes,
 * undoes escapes and hands each piece to a handler according to its command byte and unescaped
 * length. Checks cover the escape rules, what counts as a piece, the split into telemetry frames,
 * timestamp records and ignored pieces, the receive time a record leaves behind, the hex text of
 * the current frame, and pieces longer than the buffer. BeginLog and EndLog bracket one log, and a
 * piece with no closing C0 is dropped. Cutting the input anywhere between Feed calls must change
 * nothing.
 */
#include "ingest/kiss_log_reader.h"

#include <gtest/gtest.h>

#include "tests/support/test_frames.h"

namespace tavin1 {
namespace {

using testing::Bytes;
using testing::BytesOf;
using testing::CollectingHandler;
using testing::KissLog;
using testing::TelemetryFrame;
using testing::TimestampRecord;

// The reader keeps only FrameBuffer::kSize bytes from index 1 while FrameLength counts all of
// them, so the copy is capped at the smaller.
Bytes CurrentFrame(const KissLogReader& reader) {
  const std::size_t kept = std::min<std::size_t>(reader.FrameLength(), FrameBuffer::kSize);
  return Bytes(reader.Frame().bytes.begin() + 1, reader.Frame().bytes.begin() + 1 + static_cast<long>(kept));
}

struct UnescapeCase {
  const char* name;
  Bytes raw;
  Bytes unescaped;
};

class Unescape : public ::testing::TestWithParam<UnescapeCase> {};

// The cases show two passes: first every DB DD becomes DB, then every DB DC becomes C0, so DB DD
// DC turns into DB DC and then C0, while DB DB DB DC only meets the second pass and ends as DB DB
// C0.
TEST_P(Unescape, TwoPassesInOrder) {
  KissLogReader reader;
  CollectingHandler handler;
  Bytes log = GetParam().raw;
  // The closing C0 ends the piece; bytes after the last C0 are never delivered, and the bytes
  // before the first one count as a piece.
  log.push_back(0xC0);
  reader.Feed(log, handler);
  EXPECT_EQ(CurrentFrame(reader), GetParam().unescaped);
  // FrameLength is the length after unescaping, not the number of bytes on file.
  EXPECT_EQ(reader.FrameLength(), GetParam().unescaped.size());
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, Unescape,
    ::testing::Values(UnescapeCase{"EscapedFend", {0xDB, 0xDC}, {0xC0}},
                      UnescapeCase{"EscapedFesc", {0xDB, 0xDD}, {0xDB}},
                      UnescapeCase{"FescThenTfendIsFend", {0xDB, 0xDD, 0xDC}, {0xC0}},
                      UnescapeCase{"FescThenTfesc", {0xDB, 0xDD, 0xDD}, {0xDB, 0xDD}},
                      UnescapeCase{"DoubleFescThenTfesc", {0xDB, 0xDB, 0xDD}, {0xDB, 0xDB}},
                      UnescapeCase{"FescBeforeOtherByte", {0xDB, 0x41}, {0xDB, 0x41}},
                      UnescapeCase{"FescLast", {0x41, 0xDB}, {0x41, 0xDB}},
                      UnescapeCase{"FescAlone", {0xDB}, {0xDB}},
                      UnescapeCase{"FescRun", {0xDB, 0xDB, 0xDB, 0xDC}, {0xDB, 0xDB, 0xC0}},
                      UnescapeCase{"Plain", {0x01, 0x02, 0x03}, {0x01, 0x02, 0x03}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KissLogReader, SplitsAtFendAndNeverVisitsTheLastPiece) {
  const Bytes telemetry = BytesOf(TelemetryFrame().Set(1, {0x00, 0x11}));
  // Frame bytes before the first C0 count; C0 C0 gives an empty piece; the
  // bytes after the last C0 are a log cut short and are lost.
  Bytes log = telemetry;
  log.insert(log.end(), {0xC0, 0xC0});
  log.insert(log.end(), telemetry.begin(), telemetry.end());
  log.push_back(0xC0);
  log.insert(log.end(), telemetry.begin(), telemetry.end());

  KissLogReader reader;
  CollectingHandler handler;
  reader.BeginLog();
  reader.Feed(log, handler);
  reader.EndLog();
  // The two complete copies are delivered, the empty piece between C0 C0 counts as ignored, and
  // the trailing copy is counted nowhere.
  EXPECT_EQ(handler.frames.size(), 2u);
  EXPECT_EQ(reader.Counts().telemetryFrames, 2u);
  EXPECT_EQ(reader.Counts().ignoredPieces, 1u);
}

// With no C0 at all the whole input is one unterminated piece, so even EndLog leaves nothing
// delivered and a frame length of 0.
TEST(KissLogReader, FileWithoutFendYieldsNothing) {
  KissLogReader reader;
  CollectingHandler handler;
  const Bytes noise(100000, 0x55);
  reader.Feed(noise, handler);
  reader.EndLog();
  EXPECT_TRUE(handler.frames.empty());
  EXPECT_EQ(reader.FrameLength(), 0u);
}

TEST(KissLogReader, ClassifiesByCommandByteAndUnescapedLength) {
  // 151 bytes on file with two escape pairs are a 149-byte telemetry frame.
  const Bytes escaped = BytesOf(TelemetryFrame().Set(40, {0xC0}).Set(60, {0xDB}));
  // Command byte 9 at position 1 makes a timestamp record even at the telemetry length of 149
  // bytes.
  const Bytes timestamp149 = BytesOf(TelemetryFrame().Set(1, {9}));
  const Bytes length150(150, 0x01);
  // KissLog puts a C0 before the first piece and after each one, which the size check below
  // counts.
  const Bytes log = KissLog({escaped, timestamp149, length150});
  // 151 because the C0 at position 40 and the DB at position 60 each take two bytes once escaped.
  ASSERT_EQ(log.size(), 1 + 151 + 1 + 149 + 1 + 150 + 1);

  KissLogReader reader;
  CollectingHandler handler;
  reader.Feed(log, handler);
  ASSERT_EQ(handler.frames.size(), 1u);
  EXPECT_EQ(handler.frames[0], escaped);
  EXPECT_EQ(reader.Counts().timestampRecords, 1u);
  EXPECT_EQ(reader.Counts().ignoredPieces, 2u);  // the empty piece before the first C0, and the 150
}

TEST(KissLogReader, ReceiveTimeComesFromPositionsTwoToTwenty) {
  KissLogReader reader;
  CollectingHandler handler;
  const Bytes frame = BytesOf(TelemetryFrame());
  reader.Feed(KissLog({frame, TimestampRecord("2018-03-05 15:10:56 and more"), frame}), handler);
  ASSERT_EQ(handler.receiveTimes.size(), 2u);
  // A frame that comes before any timestamp record gets an empty receive time.
  EXPECT_EQ(handler.receiveTimes[0], "");
  // Only the 19 characters at positions 2 to 20 are kept; position 1 holds the command byte.
  EXPECT_EQ(handler.receiveTimes[1], "2018-03-05 15:10:56");
}

TEST(KissLogReader, ShortTimestampTakesStaleBufferBytes) {
  KissLogReader reader;
  CollectingHandler handler;
  // Nothing stored yet: the missing characters are zero bytes.
  reader.Feed(KissLog({TimestampRecord("2018")}), handler);
  // 4 new characters plus 15 zero bytes make the 19-character width.
  EXPECT_EQ(reader.CurrentReceiveTime(), std::string("2018") + std::string(15, '\0'));

  // A telemetry frame leaves its bytes; a 5-byte record then takes 4 new
  // characters and 15 from that frame (positions 6 to 20).
  Bytes telemetry = BytesOf(TelemetryFrame());
  // Position p of the frame holds 'a' + (p - 1), so positions 6 to 20 hold f through t.
  for (std::size_t k = 0; k < telemetry.size(); ++k) telemetry[k] = static_cast<std::uint8_t>('a' + k % 26);
  reader.Feed(KissLog({telemetry, TimestampRecord("1234")}), handler);
  EXPECT_EQ(reader.CurrentReceiveTime(), "1234fghijklmnopqrst");
}

// The unterminated X record never reaches the frame buffer, so the 1999 record takes its stale
// tail from the first record; X characters in the result would mean the dropped bytes had been
// stored.
TEST(KissLogReader, UnterminatedPieceLeavesNoBytesBehind) {
  KissLogReader reader;
  CollectingHandler handler;
  reader.BeginLog();
  reader.Feed(KissLog({TimestampRecord("2018-03-05 15:10:56")}), handler);
  reader.Feed(TimestampRecord("XXXXXXXXXXXXXXXXXXX"), handler);  // no closing C0
  reader.EndLog();
  reader.BeginLog();
  reader.Feed(KissLog({TimestampRecord("1999")}), handler);
  reader.EndLog();
  EXPECT_EQ(reader.CurrentReceiveTime(), "1999-03-05 15:10:56");
}

// Each byte from position 2 on becomes two uppercase hex digits and a space; a one-byte piece
// gives empty text, and escaped bytes show in their unescaped form.
TEST(KissLogReader, HexTextCoversBytesTwoToLast) {
  KissLogReader reader;
  CollectingHandler handler;
  reader.Feed(KissLog({Bytes{0x00, 0x0A}}), handler);
  EXPECT_EQ(reader.FrameHexText(), "0A ");
  reader.Feed(KissLog({Bytes{0x00}}), handler);
  EXPECT_EQ(reader.FrameHexText(), "");
  reader.Feed(KissLog({Bytes{0x01, 0xC0, 0xDB, 0xFF}}), handler);
  EXPECT_EQ(reader.FrameHexText(), "C0 DB FF ");
}

TEST(KissLogReader, LongFrameKeepsFirst512BytesButCountsAll) {
  Bytes big(40000);
  // Values stay in 0 to 190, below both 0xC0 (192) and 0xDB (219).
  for (std::size_t k = 0; k < big.size(); ++k) big[k] = static_cast<std::uint8_t>(k % 191);  // no C0 or DB
  big[0] = 9;  // still a timestamp record
  KissLogReader reader;
  CollectingHandler handler;
  reader.Feed(KissLog({big}), handler);
  EXPECT_EQ(reader.FrameLength(), 40000u);
  // The hex text covers all 39999 bytes after position 1, not just the 512 kept.
  EXPECT_EQ(reader.FrameHexText().size(), 3u * 39999u);
  EXPECT_EQ(reader.FrameHexText().substr(3 * 39998), "50 ");  // the last byte, 39999 % 191
  EXPECT_EQ(CurrentFrame(reader), Bytes(big.begin(), big.begin() + 512));
  EXPECT_EQ(reader.Counts().timestampRecords, 1u);
}

// Chunk boundaries anywhere, escapes cut in half included, change nothing.
TEST(KissLogReader, FeedingInPiecesMatchesFeedingWhole) {
  const Bytes frameA = BytesOf(TelemetryFrame().Set(30, {0xC0, 0xDB, 0xDB, 0xC0}));
  const Bytes frameB = BytesOf(TelemetryFrame().Set(2, {0xDB}).Set(149, {0xDB}));
  // A timestamp record, two frames with escapes placed at their edges, an empty piece and DB DD
  // DC, which becomes C0; the two bytes appended after it have no closing C0.
  Bytes log = KissLog({TimestampRecord("2018-03-05 15:10:56"), frameA, Bytes{}, frameB, Bytes{0xDB, 0xDD, 0xDC}});
  log.insert(log.end(), {0x00, 0x01});

  KissLogReader whole;
  CollectingHandler wholeFrames;
  whole.Feed(log, wholeFrames);
  whole.EndLog();
  ASSERT_EQ(wholeFrames.frames.size(), 2u);
  EXPECT_EQ(wholeFrames.frames[0], frameA);
  EXPECT_EQ(wholeFrames.frames[1], frameB);

  // Every first cut, with second cuts in steps of 7 from it; the three spans may be empty, and
  // cuts fall inside every escape pair.
  for (std::size_t cut = 0; cut <= log.size(); ++cut) {
    for (std::size_t cut2 = cut; cut2 <= log.size(); cut2 += 7) {
      KissLogReader split;
      CollectingHandler splitFrames;
      split.Feed(std::span(log).subspan(0, cut), splitFrames);
      split.Feed(std::span(log).subspan(cut, cut2 - cut), splitFrames);
      split.Feed(std::span(log).subspan(cut2), splitFrames);
      split.EndLog();
      ASSERT_EQ(splitFrames.frames, wholeFrames.frames) << cut << " " << cut2;
      ASSERT_EQ(splitFrames.hexTexts, wholeFrames.hexTexts) << cut << " " << cut2;
      ASSERT_EQ(split.CurrentReceiveTime(), whole.CurrentReceiveTime());
      ASSERT_EQ(split.FrameLength(), whole.FrameLength());
    }
  }
}

}  // namespace
}  // namespace tavin1
