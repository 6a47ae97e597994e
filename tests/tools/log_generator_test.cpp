/*
 * Tests the synthetic KISS log generator against the real reader, session and decoder.
 * AppendKissFrame and AppendTimestampRecord write the framing. The tests read it back through
 * KissLogReader, and FrameCollector keeps each telemetry frame unescaped with its receive time.
 * TelemetryFrameBuilder writes fields at one-based positions of a 149-byte frame, and
 * NominalTelemetryFrame gives one whose decoded readings are known. GenerateKissLog, StreamKissLog
 * and WriteKissLog produce the same seeded log as one vector, in chunks or into a file, and a
 * committed sample pins the default output byte for byte.
 */
#include "tools/log_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ingest/kiss_log_file.h"
#include "ingest/kiss_log_reader.h"
#include "telemetry/frame_decoder.h"
#include "telemetry/telemetry_session.h"
#include "telemetry/time_conversions.h"

namespace tavin1 {
namespace {

using Frame = std::vector<std::uint8_t>;

// Every telemetry frame the reader hands on, as unescaped bytes.
class FrameCollector final : public KissFrameHandler {
 public:
  // The reader's buffer holds the frame from index 1, so the copy starts there and takes
  // FrameLength bytes. Receive times are pushed in the same call, so frames[i] and receiveTimes[i]
  // stay paired.
  void OnTelemetryFrame(const KissLogReader& reader) override {
    const auto& b = reader.Frame().bytes;
    frames.emplace_back(b.begin() + 1, b.begin() + 1 + static_cast<std::ptrdiff_t>(reader.FrameLength()));
    receiveTimes.push_back(reader.CurrentReceiveTime());
  }
  std::vector<Frame> frames;
  std::vector<std::string> receiveTimes;
};

// Reads the whole log with a fresh reader. counts is optional and is filled from the load result
// only when given.
FrameCollector ReadAll(const std::vector<std::uint8_t>& log, KissCounts* counts = nullptr) {
  KissLogReader reader(false);
  FrameCollector collector;
  const LogFileResult result = ReadKissLogBytes(log, reader, collector);
  if (counts) *counts = result.counts;
  return collector;
}

// Builds an unescaped frame: the command byte, then the body.
Frame FrameOf(std::uint8_t command, const std::vector<std::uint8_t>& body) {
  Frame frame(1 + body.size());
  frame[0] = command;
  std::copy(body.begin(), body.end(), frame.begin() + 1);
  return frame;
}

bool Contains(const std::vector<std::uint8_t>& haystack, std::initializer_list<std::uint8_t> needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

TEST(KissFraming, EscapesAsAKissWriter) {
  std::vector<std::uint8_t> out;
  // Standard KISS escaping: C0 becomes DB DC and DB becomes DB DD. Other bytes, DC and DD
  // included, pass unchanged, and one C0 closes the frame with none written before it.
  AppendKissFrame(out, std::vector<std::uint8_t>{0x00, 0xC0, 0xDB, 0xDC, 0xDD, 0x41});
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0x00, 0xDB, 0xDC, 0xDB, 0xDD, 0xDC, 0xDD, 0x41, 0xC0}));

  out.clear();
  // A timestamp record is command byte 9, the 19 characters of the time unescaped, and the closing
  // C0, which makes 1 + 19 + 1 = 21 bytes.
  AppendTimestampRecord(out, "2018-03-05 15:10:56");
  ASSERT_EQ(out.size(), 21u);
  EXPECT_EQ(out.front(), 9);
  EXPECT_EQ(std::string(out.begin() + 1, out.end() - 1), "2018-03-05 15:10:56");
  EXPECT_EQ(out.back(), 0xC0);
}

// Each byte value fills a whole frame (runs of DB and C0 included), and one
// pair of frames holds all 256 values in falling order, so every value also
// stands next to its neighbours.
TEST(KissFraming, EveryByteValueRoundTripsThroughTheReader) {
  std::vector<Frame> sent;
  for (int value = 0; value < 256; ++value) {
    // Each frame is the command byte plus 148 body bytes, 149 in all, which is the length the
    // reader takes as telemetry.
    sent.push_back(FrameOf(0x00, std::vector<std::uint8_t>(148, static_cast<std::uint8_t>(value))));
  }
  std::vector<std::uint8_t> falling;
  for (int value = 255; value >= 0; --value) falling.push_back(static_cast<std::uint8_t>(value));
  // 255 down to 0 is 256 bytes. Padding with 7E to 296 fills two bodies of 148, and the second
  // goes behind command DB, so the command byte itself needs escaping.
  falling.resize(296, 0x7E);
  sent.push_back(FrameOf(0x00, {falling.begin(), falling.begin() + 148}));
  sent.push_back(FrameOf(0xDB, {falling.begin() + 148, falling.end()}));

  // The log opens with C0, so the reader first meets an empty piece before it, which it counts as
  // ignored.
  std::vector<std::uint8_t> log{0xC0};
  for (const Frame& frame : sent) {
    const std::size_t before = log.size();
    AppendKissFrame(log, frame);
    // Each C0 and DB in the frame costs one extra byte, plus one for the closing C0. The escaped
    // output must hold exactly one C0, the closing one.
    const auto escapes = std::count_if(frame.begin(), frame.end(), [](auto b) { return b == 0xC0 || b == 0xDB; });
    EXPECT_EQ(log.size() - before, frame.size() + static_cast<std::size_t>(escapes) + 1);
    EXPECT_EQ(std::count(log.begin() + static_cast<std::ptrdiff_t>(before), log.end(), 0xC0), 1)
        << "a C0 inside the escaped frame";
  }

  KissCounts counts;
  const FrameCollector got = ReadAll(log, &counts);
  EXPECT_EQ(counts.ignoredPieces, 1u);  // the empty piece before the opening C0
  ASSERT_EQ(got.frames.size(), sent.size());
  for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(got.frames[i], sent[i]) << "frame " << i;
}

// The one sequence standard escaping cannot carry to this reader: data DB DC
// goes out as DB DD DC, which the reader takes for C0. The generator must
// therefore never write it.
TEST(KissFraming, DataPairDbDcComesBackAsC0) {
  std::vector<std::uint8_t> body(148, 0x11);
  body[80] = 0xDB;
  body[81] = 0xDC;
  std::vector<std::uint8_t> log{0xC0};
  AppendKissFrame(log, FrameOf(0x00, body));
  KissCounts counts;
  // The pair collapses to a single byte, so the frame comes out one byte short and is not taken as
  // telemetry.
  EXPECT_TRUE(ReadAll(log, &counts).frames.empty());
  EXPECT_EQ(counts.telemetryFrames, 0u);
  EXPECT_EQ(counts.ignoredPieces, 2u);  // the empty first piece, and 148 bytes after unescaping
}

TEST(TelemetryFrameBuilder, WritesAtOneBasedPositions) {
  TelemetryFrameBuilder frame;
  // Positions run from 1 to 149, with position 1 as the command byte. Multi-byte setters use the
  // byte order in their name, and each setter returns the builder so the calls chain.
  frame.Set(1, {0x00}).Set(18, {0x00, 0x5E, 0x9D, 0x5A}).SetUInt16BE(75, 0x0339).SetInt16BE(148, -2).SetInt8(128, -128);
  EXPECT_EQ(frame.At(18), 0x00);
  EXPECT_EQ(frame.At(21), 0x5A);
  EXPECT_EQ(frame.At(75), 0x03);
  EXPECT_EQ(frame.At(76), 0x39);
  EXPECT_EQ(frame.At(148), 0xFF);
  EXPECT_EQ(frame.At(149), 0xFE);
  EXPECT_EQ(frame.At(128), 0x80);
  EXPECT_EQ(frame.Array()[17], 0x00);  // position 18 is index 17

  // 90061 is 0x15FCD, written little-endian as CD FC 01 00. 1520262656 is 0x5A9D5E00, written
  // big-endian from position 122, the same bytes put reversed at position 18 above.
  frame.SetUInt32LE(22, 90061).SetUInt32BE(122, 1520262656);
  EXPECT_EQ(frame.At(22), 0xCD);
  EXPECT_EQ(frame.At(24), 0x01);
  EXPECT_EQ(frame.At(122), 0x5A);
  EXPECT_EQ(frame.At(125), 0x00);

  // A write must fit wholly inside positions 1 to 149. Position 0, two bytes from 149, or four
  // from 147 (reaching 150) throw; two bytes at 148 end exactly at 149 and pass.
  EXPECT_THROW(frame.Set(0, {1}), std::out_of_range);
  EXPECT_THROW(frame.Set(149, {1, 2}), std::out_of_range);
  EXPECT_THROW(frame.SetUInt32LE(147, 0), std::out_of_range);
  EXPECT_THROW((void)frame.At(150), std::out_of_range);
  EXPECT_NO_THROW(frame.SetUInt16BE(148, 0));
}

TEST(TelemetryFrameBuilder, CallSignsAreShiftedAx25Addresses) {
  TelemetryFrameBuilder frame;
  // The destination comes first. Each address is six characters shifted left by one and padded
  // with spaces, followed by an SSID byte. 0x60 carries SSID 0, and 0x63 adds SSID 1 shifted left
  // plus the extension bit that ends the address list.
  frame.SetCallSigns("CQ", "TAVIN1", 0, 1);
  EXPECT_EQ(frame.At(2), 'C' << 1);
  EXPECT_EQ(frame.At(4), ' ' << 1);
  EXPECT_EQ(frame.At(8), 0x60);
  EXPECT_EQ(frame.At(14), '1' << 1);
  EXPECT_EQ(frame.At(15), 0x63);  // SSID 1 and the extension bit of the last address

  FrameBuffer buffer;
  // CallSignText reads a FrameBuffer, which like the reader's buffer holds the frame from index 1.
  // It prints the source before the destination and keeps the padding.
  std::copy(frame.Array().begin(), frame.Array().end(), buffer.bytes.begin() + 1);
  EXPECT_EQ(CallSignText(buffer), "TAVIN1 -> CQ    ");
}

TEST(TelemetryFrameBuilder, NominalFrameDecodesToItsDocumentedReading) {
  const TelemetryFrameBuilder nominal = NominalTelemetryFrame();
  FrameBuffer buffer;
  std::copy(nominal.Array().begin(), nominal.Array().end(), buffer.bytes.begin() + 1);
  const PatternDateTimeFormatter formatter("yyyy-MM-dd HH:mm:ss");
  TelemetryRecord record;
  DecodeTelemetryFrame(buffer, "2018-03-05 15:11:00", formatter, record);

  EXPECT_EQ(record.receiveTime, "2018-03-05 15:11:00");
  EXPECT_EQ(record.obcTime, "2018-03-05 15:10:56");
  EXPECT_EQ(record.uptime, "90061 -> 1d 01:01:01");
  // Each tolerance sits near half a raw step of the channel's scale. For channel 25 that is
  // 0.377722 / 2, about 0.19.
  EXPECT_NEAR(record.channels[32].Real(), 7.40, 0.005);
  EXPECT_NEAR(record.channels[25].Real(), 20.0, 0.19);
  EXPECT_NEAR(record.channels[30].Real(), 3.30, 0.003);
  EXPECT_EQ(record.channels[3].Integer(), 21);
  // Channel 50 is expected one second below the OBC time decoded from the same frame.
  EXPECT_EQ(record.channels[50].Integer(), 1520262655);
  // The nominal frame holds no C0 or DB, so it needs no escaping and goes out as built.
  EXPECT_EQ(std::count(nominal.Array().begin(), nominal.Array().end(), 0xC0), 0) << "fixtures start unescaped";
  EXPECT_EQ(std::count(nominal.Array().begin(), nominal.Array().end(), 0xDB), 0);
}

TEST(FormatReceiveTime, CivilDatesWithoutTimeZone) {
  // Seconds since 1970 are converted as civil time with no zone offset. The cases cover the leap
  // day of 2000 and the full unsigned 32-bit range up to 4294967295.
  EXPECT_EQ(FormatReceiveTime(0), "1970-01-01 00:00:00");
  EXPECT_EQ(FormatReceiveTime(86399), "1970-01-01 23:59:59");
  EXPECT_EQ(FormatReceiveTime(1520262656), "2018-03-05 15:10:56");
  EXPECT_EQ(FormatReceiveTime(951782400), "2000-02-29 00:00:00");
  EXPECT_EQ(FormatReceiveTime(2147483647), "2038-01-19 03:14:07");
  EXPECT_EQ(FormatReceiveTime(4294967295), "2106-02-07 06:28:15");
}

// Plausible ranges of the decoded values; a field written at the wrong
// position or in the wrong byte order lands far outside them.
struct ChannelRange {
  // first and last are inclusive channel indices. min and max bound each channel's decoded
  // Number().
  int first, last;
  double min, max;
};
// Channel 50 is left out here and is checked against the OBC time instead.
constexpr ChannelRange kRanges[] = {
    {0, 2, 0, 100},          {3, 3, -20, 40},       {4, 4, 0, 1},          {5, 7, 0, 65535},
    {8, 8, 78, 402},         {9, 24, 0, 65535},     {25, 25, -20.2, 40.2}, {26, 27, 35, 325},
    {28, 28, 45, 1205},      {29, 29, 0, 125},      {30, 30, 3.19, 3.41},  {31, 31, 4.89, 5.16},
    {32, 32, 6.89, 8.11},    {33, 33, 11.69, 12.31}, {34, 34, 0, 8.1},     {35, 36, 0, 345},
    {37, 37, 0, 8.1},        {38, 38, 0, 2},        {39, 39, 0, 345},      {40, 40, 0, 8.1},
    {41, 41, 0, 345},        {42, 42, 0, 2},        {43, 43, 0, 4000},     {44, 44, 85, 127},
    {45, 49, 0, 2147483647}, {51, 51, 0, 999},      {52, 61, -20, 40},     {62, 62, -180, 180},
    {63, 63, 0, 920},        {64, 64, 4900, 5100},  {65, 65, 100, 220},    {66, 66, 490, 1122},
    {67, 67, 4900, 5100},
};

struct LogCase {
  const char* name;
  std::uint64_t seed;
  bool noise;
  // 0 asks for no timestamp records, which the test's last check confirms through stats.
  std::uint32_t timestampEvery;
};

// Makes gtest print the case name instead of the struct's raw bytes.
void PrintTo(const LogCase& c, std::ostream* os) { *os << c.name; }

class GeneratedLog : public ::testing::TestWithParam<LogCase> {};

TEST_P(GeneratedLog, DecodesToTheIntendedValues) {
  LogGeneratorOptions options;
  options.seed = GetParam().seed;
  options.noise = GetParam().noise;
  options.timestampEvery = GetParam().timestampEvery;
  std::vector<GeneratedTelemetryFrame> intended;
  LogGeneratorStats stats;
  // intended receives what each telemetry frame should decode to, and stats what was written. 300
  // frames is the count the default options give.
  const std::vector<std::uint8_t> log = GenerateKissLog(options, &intended, &stats);
  ASSERT_EQ(intended.size(), 300u);
  EXPECT_EQ(stats.bytes, log.size());

  const PatternDateTimeFormatter formatter("yyyy-MM-dd HH:mm:ss");
  TelemetrySession session(formatter);
  session.ResetRecords();
  const LoadReport report = session.LoadKissBytes(log, "generated");
  EXPECT_EQ(report.counts.telemetryFrames, 300u);
  EXPECT_EQ(report.stored, 300u);
  EXPECT_EQ(report.counts.timestampRecords, stats.timestampRecords);
  // Plus the empty piece before the opening C0.
  EXPECT_EQ(report.counts.ignoredPieces, stats.otherFrames + stats.emptyPieces + 1);
  ASSERT_EQ(session.Store().RecordCount(), 300);

  // The frames come back byte for byte.
  const FrameCollector raw = ReadAll(log);
  ASSERT_EQ(raw.frames.size(), intended.size());

  double batterySum = 0;
  for (std::size_t i = 0; i < intended.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    const GeneratedTelemetryFrame& want = intended[i];
    ASSERT_EQ(raw.frames[i], Frame(want.bytes.begin(), want.bytes.end()));
    // Slots are one-based, so frame i lands in slot i + 1.
    const TelemetryRecord& got = *session.Store().Slot(static_cast<int>(i) + 1);

    EXPECT_EQ(got.receiveTime, want.receiveTime);
    EXPECT_EQ(got.obcTime, FormatReceiveTime(want.obcTime));
    // The uptime text starts with the seconds, as in 90061 -> 1d 01:01:01, so only the part before
    // the first space is compared.
    EXPECT_EQ(got.uptime.substr(0, got.uptime.find(' ')), std::to_string(want.uptime));
    EXPECT_NEAR(got.channels[32].Real(), want.batteryVolts, 0.5 * 0.008971 + 1e-9);
    EXPECT_NEAR(got.channels[25].Real(), want.boardTemperature, 0.5 * 0.377722 + 1e-9);
    // Allowed three seconds either way, since channel 50 need not equal the OBC time; the nominal
    // frame has it one second lower.
    EXPECT_NEAR(static_cast<double>(got.channels[50].Integer()), static_cast<double>(want.obcTime), 3);
    for (const ChannelRange& range : kRanges) {
      for (int c = range.first; c <= range.last; ++c) {
        const double v = got.channels[static_cast<std::size_t>(c)].Number();
        EXPECT_TRUE(v >= range.min && v <= range.max) << "channel " << c << " = " << v;
      }
    }
    batterySum += got.channels[32].Real();
  }
  // The mean over 300 frames must stay near the nominal 7.4 V, so the noise scatters readings
  // around it rather than shifting them.
  EXPECT_NEAR(batterySum / 300.0, 7.4, 0.2);

  if (options.timestampEvery == 1) {
    // With a timestamp record before every frame, the first frame takes its receive time from that
    // record.
    EXPECT_EQ(session.Store().Slot(1)->receiveTime, "2018-03-05 15:10:56");
  }
  if (options.timestampEvery == 0) {
    EXPECT_EQ(stats.timestampRecords, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, GeneratedLog,
                         ::testing::Values(LogCase{"Default", 1, true, 1}, LogCase{"OtherSeed", 987654321, true, 1},
                                           LogCase{"Clean", 5, false, 1}, LogCase{"EveryThird", 42, true, 3},
                                           LogCase{"NoTimestamps", 3, false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GeneratedLogShape, StartsWithC0AndHoldsEscapesAndClutter) {
  LogGeneratorStats stats;
  const std::vector<std::uint8_t> log = GenerateKissLog(LogGeneratorOptions{}, nullptr, &stats);
  EXPECT_EQ(log.front(), 0xC0);
  EXPECT_EQ(log.back(), 0xC0);
  // DB DC and DB DD show an escaped C0 and DB in the data. DB DD DC must never appear because the
  // data pair DB DC comes back as C0. C0 C0 is an empty piece among the clutter.
  EXPECT_TRUE(Contains(log, {0xDB, 0xDC}));
  EXPECT_TRUE(Contains(log, {0xDB, 0xDD}));
  EXPECT_FALSE(Contains(log, {0xDB, 0xDD, 0xDC})) << "data pair DB DC written";
  EXPECT_TRUE(Contains(log, {0xC0, 0xC0})) << "no empty piece";
  EXPECT_GT(stats.otherFrames, 0u);
  EXPECT_GT(stats.emptyPieces, 0u);

  KissLogReader reader(false);
  FrameCollector collector;
  ReadKissLogBytes(log, reader, collector);
  // The last piece read was a telemetry frame or clutter; either way the
  // final receive time is a real one.
  EXPECT_EQ(reader.CurrentReceiveTime().size(), 19u);
}

TEST(Determinism, SameSeedSameBytesWhicheverWayWritten) {
  LogGeneratorOptions options;
  // 1000 frames make the log long enough to need more than ten chunks.
  options.telemetryFrames = 1000;
  options.seed = 77;
  const std::vector<std::uint8_t> whole = GenerateKissLog(options);
  EXPECT_EQ(GenerateKissLog(options), whole);

  std::vector<std::uint8_t> streamed;
  std::size_t chunks = 0;
  // The 4096 passed last is the requested chunk size. More than ten calls show the output really
  // is split, and the joined chunks must equal the whole.
  StreamKissLog(options, [&](std::span<const std::uint8_t> chunk) {
    streamed.insert(streamed.end(), chunk.begin(), chunk.end());
    ++chunks;
  }, 4096);
  EXPECT_EQ(streamed, whole);
  EXPECT_GT(chunks, 10u);

  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(WriteKissLog(options, file));
  std::rewind(file);
  // One byte more than expected is requested, so a longer file shows up as a mismatch and is not
  // cut to size.
  std::vector<std::uint8_t> written(whole.size() + 1);
  written.resize(std::fread(written.data(), 1, written.size(), file));
  std::fclose(file);
  EXPECT_EQ(written, whole);

  options.seed = 78;
  // A neighbouring seed must change the bytes, so the seed really drives the output.
  EXPECT_NE(GenerateKissLog(options), whole);
}

// Pins the bytes themselves: a change of the generator, or a platform that
// computes a reading differently, shows here and in the sample log.
TEST(Determinism, CommittedSampleIsWhatTheGeneratorMakes) {
  // TAVIN1_SAMPLES_DIR comes from the build as a string literal, joined to the file name at
  // compile time.
  std::ifstream in(TAVIN1_SAMPLES_DIR "/pass-sample.kss", std::ios::binary);
  ASSERT_TRUE(in.is_open());
  const std::vector<std::uint8_t> sample((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(sample == GenerateKissLog(LogGeneratorOptions{}))
      << "regenerate samples/pass-sample.kss as samples/README.md says";
}

}  // namespace
}  // namespace tavin1
