/*
 * Tests the recording side of KISS. AppendFramedKissFrame and RecordedFrameBytes turn a received
 * frame into the bytes written to a log; KissStreamSplitter cuts a byte stream back into frames
 * across any read boundaries; and KissRecorder writes each frame, as it arrives, to a new file
 * with its own name. Round trips check that recorded bytes read back through KissLogReader with
 * the same frame and receive time. A file size limit makes writes fail part-way, to check that a
 * failed recorder stops and leaves only whole records.
 */
#include "ingest/kiss_recorder.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include "ingest/kiss_log_file.h"
#include "ingest/kiss_stream.h"
#include "tests/support/test_frames.h"
#include "tests/support/temp_folder.h"

namespace tavin1 {
namespace {

using testing::Bytes;
using testing::BytesOf;
using testing::CollectingHandler;
using testing::TelemetryFrame;

// 2026-12-13 03:04:05 UTC
const SystemTime kReceived = std::chrono::system_clock::from_time_t(1797131045);

// Joins the parts in order into one vector.
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The characters as raw bytes, with no terminator.
Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Feeds each read in turn and collects every frame the splitter emits; the splitter comes from the
// caller, so its state carries across calls.
std::vector<Bytes> SplitAll(KissStreamSplitter& splitter, const std::vector<Bytes>& reads) {
  std::vector<Bytes> frames;
  for (const Bytes& read : reads) {
    splitter.Feed(read, [&](std::span<const std::uint8_t> frame) { frames.emplace_back(frame.begin(), frame.end()); });
  }
  return frames;
}

struct FramingCase {
  const char* name;
  Bytes frame;
  Bytes framed;
};

class RecorderFraming : public ::testing::TestWithParam<FramingCase> {};

// Framing is C0, then each C0 as DB DC and each DB as DB DD, then C0; a DB is escaped even when DC
// follows it, so the splitter can tell the two apart.
TEST_P(RecorderFraming, EscapesAndSplitsBackByteForByte) {
  Bytes framed;
  AppendFramedKissFrame(framed, GetParam().frame);
  EXPECT_EQ(framed, GetParam().framed);

  // What a TNC sends in this form comes back out of the stream unchanged.
  KissStreamSplitter splitter;
  // The splitter undoes one escape pair at a time, so DB DD DC comes back as DB DC and not as C0.
  EXPECT_EQ(SplitAll(splitter, {framed}), std::vector<Bytes>{GetParam().frame});
}

INSTANTIATE_TEST_SUITE_P(
    Frames, RecorderFraming,
    ::testing::Values(
        FramingCase{"Plain", {0x00, 0x41, 0x42}, {0xC0, 0x00, 0x41, 0x42, 0xC0}},
        FramingCase{"Fend", {0x00, 0xC0, 0x41}, {0xC0, 0x00, 0xDB, 0xDC, 0x41, 0xC0}},
        FramingCase{"Fesc", {0x00, 0xDB, 0x41}, {0xC0, 0x00, 0xDB, 0xDD, 0x41, 0xC0}},
        FramingCase{"FescFollowedByTfend", {0x00, 0xDB, 0xDC}, {0xC0, 0x00, 0xDB, 0xDD, 0xDC, 0xC0}},
        FramingCase{"FescFollowedByTfesc", {0x00, 0xDB, 0xDD}, {0xC0, 0x00, 0xDB, 0xDD, 0xDD, 0xC0}},
        FramingCase{"EscapesAtBothEnds", {0xC0, 0x00, 0xDB}, {0xC0, 0xDB, 0xDC, 0x00, 0xDB, 0xDD, 0xC0}},
        FramingCase{"FendFescRun", {0xC0, 0xC0, 0xDB, 0xDB}, {0xC0, 0xDB, 0xDC, 0xDB, 0xDC, 0xDB, 0xDD, 0xDB, 0xDD, 0xC0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecordedFrame, TimestampRecordThenFrame) {
  const Bytes frame{0x00, 0xC0, 0x41};
  // A timestamp record (C0, command 09, the 19-character UTC time, C0) comes first, then the
  // framed frame.
  const Bytes expected = Concat({{0xC0, 0x09}, Text("2026-12-13 03:04:05"), {0xC0},
                                 {0xC0, 0x00, 0xDB, 0xDC, 0x41, 0xC0}});
  EXPECT_EQ(RecordedFrameBytes(frame, kReceived), expected);
  // The fraction of a second is dropped, so 999 ms later still gives the same text.
  EXPECT_EQ(KissReceiveTimeText(kReceived + std::chrono::milliseconds(999)), "2026-12-13 03:04:05");
  EXPECT_EQ(RecordingFileName(kReceived), "tavin1-20261213-030405.kss");
}

TEST(RecordedFrame, ReadsBackAsTelemetryWithItsReceiveTime) {
  const Bytes frame = BytesOf(TelemetryFrame().Set(1, {0x00, 0xC0, 0xDB, 0x41, 0xC0}).Set(149, {0xDB}));
  KissLogReader reader;
  CollectingHandler handler;
  ReadKissLogBytes(RecordedFrameBytes(frame, kReceived), reader, handler);
  ASSERT_EQ(handler.frames.size(), 1u);
  EXPECT_EQ(handler.frames[0], frame);
  EXPECT_EQ(handler.receiveTimes[0], "2026-12-13 03:04:05");
  EXPECT_EQ(reader.Counts().timestampRecords, 1u);
}

struct StreamCase {
  const char* name;
  std::vector<Bytes> reads;
  std::vector<Bytes> frames;
  KissStreamCounts counts;
};

class StreamSplitting : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamSplitting, FramesAsTheTncMeantThem) {
  // A limit of 16 bytes per frame, so the oversize cases stay small.
  KissStreamSplitter splitter(16);
  EXPECT_EQ(SplitAll(splitter, GetParam().reads), GetParam().frames);
  EXPECT_EQ(splitter.Counts().frames, GetParam().counts.frames);
  EXPECT_EQ(splitter.Counts().oversizeFrames, GetParam().counts.oversizeFrames);
  EXPECT_EQ(splitter.Counts().skippedBytes, GetParam().counts.skippedBytes);
}

// kA unescapes to 00 41 C0 and kB to 00 42 DB.
const Bytes kA{0xC0, 0x00, 0x41, 0xDB, 0xDC, 0xC0};
const Bytes kB{0xC0, 0x00, 0x42, 0xDB, 0xDD, 0xC0};

// Counts are {frames, oversizeFrames, skippedBytes}. Bytes before the first C0 are skipped and
// counted, an unknown escape keeps both bytes, empty frames are neither emitted nor counted, the
// 40- and 1000-byte frames exceed 16 and are counted as oversize, and a frame of exactly 16 bytes
// is kept.
INSTANTIATE_TEST_SUITE_P(
    Reads, StreamSplitting,
    ::testing::Values(
        StreamCase{"SeveralInOneRead", {Concat({kA, kB})}, {{0x00, 0x41, 0xC0}, {0x00, 0x42, 0xDB}}, {2, 0, 0}},
        StreamCase{"SplitInsideAnEscape",
                   {{0xC0, 0x00, 0x41, 0xDB}, {0xDC}, {0xC0, 0xC0, 0x00}, {0x42, 0xDB}, {0xDD, 0xC0}},
                   {{0x00, 0x41, 0xC0}, {0x00, 0x42, 0xDB}},
                   {2, 0, 0}},
        StreamCase{"StartsInTheMiddleOfAFrame", {{0x41, 0xDB, 0xDC, 0x42}, kA}, {{0x00, 0x41, 0xC0}}, {1, 0, 4}},
        StreamCase{"UnknownEscapeKept", {{0xC0, 0x00, 0xDB, 0x41, 0xDB, 0xC0}}, {{0x00, 0xDB, 0x41, 0xDB}}, {1, 0, 0}},
        StreamCase{"EmptyFramesCarryNothing", {{0xC0, 0xC0, 0xC0}, kA}, {{0x00, 0x41, 0xC0}}, {1, 0, 0}},
        StreamCase{"OversizeDroppedNextKept",
                   {{0xC0}, Bytes(40, 0x55), {0xC0}, Bytes(1000, 0x66), kB},
                   {{0x00, 0x42, 0xDB}},
                   {1, 2, 0}},
        StreamCase{"AtTheLimitKept", {{0xC0}, Bytes(16, 0x55), {0xC0}}, {Bytes(16, 0x55)}, {1, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KissStreamSplitter, RestartDropsTheFrameInProgress) {
  KissStreamSplitter splitter;
  // The connection drops inside a frame; the new one starts mid-frame too.
  std::vector<Bytes> frames = SplitAll(splitter, {Concat({kA, {0xC0, 0x00, 0x99, 0x98}})});
  // Restart drops the partial 00 99 98; without it, the 97 from the new connection would complete
  // a frame 00 99 98 97.
  splitter.Restart();
  const std::vector<Bytes> after = SplitAll(splitter, {{0x97, 0xC0}, kB});
  frames.insert(frames.end(), after.begin(), after.end());
  EXPECT_EQ(frames, (std::vector<Bytes>{{0x00, 0x41, 0xC0}, {0x00, 0x42, 0xDB}}));
}

// Two recorders started in the same second: the second gets a -2 suffix instead of overwriting the
// first file.
TEST(KissRecorder, WritesEachFrameAndNeverReplacesALog) {
  testing::TempFolder folder;
  KissRecorder first;
  ASSERT_TRUE(first.Start(folder.Path(""), kReceived)) << first.Error();
  KissRecorder second;
  ASSERT_TRUE(second.Start(folder.Path(""), kReceived)) << second.Error();
  EXPECT_EQ(first.Path(), folder.Path("tavin1-20261213-030405.kss"));
  EXPECT_EQ(second.Path(), folder.Path("tavin1-20261213-030405-2.kss"));

  const Bytes frame = BytesOf(TelemetryFrame().Set(1, {0x00, 0xC0}));
  ASSERT_TRUE(first.Record(frame, kReceived));
  ASSERT_TRUE(first.Record(Bytes{0x00, 0x01}, kReceived + std::chrono::seconds(1)));
  // Written before Record returns, not at the close.
  const Bytes expected = Concat({RecordedFrameBytes(frame, kReceived),
                                 RecordedFrameBytes(Bytes{0x00, 0x01}, kReceived + std::chrono::seconds(1))});
  EXPECT_EQ(Text(testing::ReadFileBytes(first.Path())), expected);
  EXPECT_TRUE(first.Stop());
  // FramesRecorded counts only the records that were written.
  EXPECT_EQ(first.FramesRecorded(), 2u);
}

// Error holds strerror of the failing call, and Record after a failed Start returns false.
TEST(KissRecorder, MissingFolderSaysWhy) {
  KissRecorder recorder;
  EXPECT_FALSE(recorder.Start("/nonexistent-tavin1-folder", kReceived));
  EXPECT_EQ(recorder.Error(), std::strerror(ENOENT));
  EXPECT_FALSE(recorder.Record(Bytes{0x00}, kReceived));
}

// The file size limit stands in for a full disk: writes fail part-way in
// the same manner.
class FileSizeLimit {
 public:
  // Saves the current limit and ignores SIGXFSZ, so a write past the limit fails with EFBIG
  // instead of ending the process; only the soft limit changes.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The limit goes back first, so the default SIGXFSZ action, which ends the process, is never in
  // place while the small limit still holds.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previousHandler_);
  }

 private:
  rlimit saved_{};
  void (*previousHandler_)(int) = nullptr;
};

TEST(KissRecorder, FullDiskStopsAndLeavesAReadableLog) {
  testing::TempFolder folder;
  KissRecorder recorder;
  ASSERT_TRUE(recorder.Start(folder.Path(""), kReceived));
  const Bytes frame = BytesOf(TelemetryFrame().Set(1, {0x00, 0x11}));
  const std::size_t recordSize = RecordedFrameBytes(frame, kReceived).size();
  std::uint64_t recorded = 0;
  {
    // Room for two and a half records.
    FileSizeLimit limit(2 * recordSize + recordSize / 2);
    while (recorded < 5 && recorder.Record(frame, kReceived)) ++recorded;
  }
  EXPECT_EQ(recorded, 2u);
  EXPECT_FALSE(recorder.Recording());
  EXPECT_EQ(recorder.Error(), std::strerror(EFBIG));
  EXPECT_FALSE(recorder.Record(frame, kReceived));  // stays stopped, even with room again

  const std::string log = testing::ReadFileBytes(recorder.Path());
  // The third record, which ran into the limit, left no partial bytes behind.
  EXPECT_EQ(log.size(), 2 * recordSize);
  KissLogReader reader;
  CollectingHandler handler;
  EXPECT_TRUE(StreamKissLogFile(recorder.Path(), reader, handler).readable);
  EXPECT_EQ(handler.frames, (std::vector<Bytes>{frame, frame}));
}

}  // namespace
}  // namespace tavin1
