/*
 * Checks KISS framing and the recorder built on it. AppendFramedKissFrame must escape a frame so
 * that KissStreamSplitter gives it back byte for byte, however the reads cut the stream.
 * RecordedFrameBytes puts a timestamp record in front of each frame, which KissLogReader reads
 * back as the frame's receive time. KissRecorder opens a fresh log on each Start and writes each
 * frame before Record returns. When its log fills, vanishes, moves or is replaced, it stops with a
 * reason, refuses later frames and leaves exactly the earlier records.
 */
#include "ingest/kiss_recorder.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>

#include "ingest/kiss_log_file.h"
#include "ingest/kiss_stream.h"
#include "tests/core/test_frames.h"
#include "tests/export/temp_folder.h"

namespace tavin1 {
namespace {

using testing::Bytes;
using testing::BytesOf;
using testing::CollectingHandler;
using testing::TelemetryFrame;

// 2026-12-13 03:04:05 UTC
const SystemTime kReceived = std::chrono::system_clock::from_time_t(1797131045);

// Joins the parts in the order given, with nothing between them.
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Copies the characters as bytes, with no terminating zero.
Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Every read goes to the same splitter in turn, so a frame or escape cut at a read boundary is
// finished by the next read; each frame is copied out of the span the callback receives.
std::vector<Bytes> SplitAll(KissStreamSplitter& splitter, const std::vector<Bytes>& reads) {
  std::vector<Bytes> frames;
  for (const Bytes& read : reads) {
    splitter.Feed(read, [&](std::span<const std::uint8_t> frame) { frames.emplace_back(frame.begin(), frame.end()); });
  }
  return frames;
}

// frame is the unescaped content; framed is the expected wire form, a FEND at each end and escapes
// inside.
struct FramingCase {
  const char* name;
  Bytes frame;
  Bytes framed;
};

class RecorderFraming : public ::testing::TestWithParam<FramingCase> {};

// Checks both directions: the exact escaped form, then a split of that form that yields only the
// original frame.
TEST_P(RecorderFraming, EscapesAndSplitsBackByteForByte) {
  Bytes framed;
  AppendFramedKissFrame(framed, GetParam().frame);
  EXPECT_EQ(framed, GetParam().framed);

  // What a TNC sends in this form comes back out of the stream unchanged.
  KissStreamSplitter splitter;
  EXPECT_EQ(SplitAll(splitter, {framed}), std::vector<Bytes>{GetParam().frame});
}

// Traced from the data: 0xC0 inside a frame becomes DB DC and 0xDB becomes DB DD. The DC or DD
// bytes that follow an escape are left alone, and the first byte is escaped like any other, as
// EscapesAtBothEnds shows.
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

// The timestamp record is a complete framed frame of its own, placed before the frame. Its text
// keeps whole seconds only, so a time 999 ms later gives the same text; the log file name is built
// from the same receive time.
TEST(RecordedFrame, TimestampRecordThenFrame) {
  const Bytes frame{0x00, 0xC0, 0x41};
  const Bytes expected = Concat({{0xC0, 0x09}, Text("2026-12-13 03:04:05"), {0xC0},
                                 {0xC0, 0x00, 0xDB, 0xDC, 0x41, 0xC0}});
  EXPECT_EQ(RecordedFrameBytes(frame, kReceived), expected);
  EXPECT_EQ(KissReceiveTimeText(kReceived + std::chrono::milliseconds(999)), "2026-12-13 03:04:05");
  EXPECT_EQ(RecordingFileName(kReceived), "tavin1-20261213-030405.kss");
}

// The frame holds FEND and FESC bytes at offsets 1 and 149, so the read-back proves that escapes
// come undone inside a real telemetry frame and that the timestamp record's text becomes this
// frame's receive time.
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

// reads are the chunks as they arrive; frames are the expected split; counts holds the expected
// totals of frames, oversize frames and skipped bytes.
struct StreamCase {
  const char* name;
  std::vector<Bytes> reads;
  std::vector<Bytes> frames;
  KissStreamCounts counts;
};

class StreamSplitting : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamSplitting, FramesAsTheTncMeantThem) {
  // 16 is the largest frame kept: AtTheLimitKept keeps a 16-byte frame, while
  // OversizeDroppedNextKept drops one of 40 bytes.
  KissStreamSplitter splitter(16);
  EXPECT_EQ(SplitAll(splitter, GetParam().reads), GetParam().frames);
  EXPECT_EQ(splitter.Counts().frames, GetParam().counts.frames);
  EXPECT_EQ(splitter.Counts().oversizeFrames, GetParam().counts.oversizeFrames);
  EXPECT_EQ(splitter.Counts().skippedBytes, GetParam().counts.skippedBytes);
}

// kA unescapes to 00 41 C0, kB to 00 42 DB.
const Bytes kA{0xC0, 0x00, 0x41, 0xDB, 0xDC, 0xC0};
const Bytes kB{0xC0, 0x00, 0x42, 0xDB, 0xDD, 0xC0};

// StartsInTheMiddleOfAFrame skips the 4 bytes before the first FEND, so skippedBytes is 4.
// UnknownEscapeKept keeps DB 41 and a trailing DB as they are. Runs of FENDs give no empty frames
// and count nothing. In OversizeDroppedNextKept both the 40-byte and the 1000-byte runs count as
// oversize (2), and kB after them is still delivered.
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

// The first read ends with the unfinished frame 00 99 98; after the restart, 97 C0 is the tail of
// some other frame and must be skipped.
TEST(KissStreamSplitter, RestartDropsTheFrameInProgress) {
  KissStreamSplitter splitter;
  // The connection drops inside a frame; the new one starts mid-frame too.
  std::vector<Bytes> frames = SplitAll(splitter, {Concat({kA, {0xC0, 0x00, 0x99, 0x98}})});
  // Without the restart, 00 99 98 and 97 would join into one frame ended by the next FEND.
  splitter.Restart();
  const std::vector<Bytes> after = SplitAll(splitter, {{0x97, 0xC0}, kB});
  frames.insert(frames.end(), after.begin(), after.end());
  EXPECT_EQ(frames, (std::vector<Bytes>{{0x00, 0x41, 0xC0}, {0x00, 0x42, 0xDB}}));
}

// Both recorders start at the same receive time, so the second gets a -2 suffix instead of opening
// the first one's file again.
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
  // The file is read while the recorder still has it open, so both records must already be on
  // disk.
  EXPECT_EQ(Text(testing::ReadFileBytes(first.Path())), expected);
  EXPECT_TRUE(first.Stop());
  EXPECT_EQ(first.FramesRecorded(), 2u);
}

// Error holds the strerror text of the failed open, and Record after a failed Start returns false.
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
  // SIGXFSZ is ignored so that a write past the limit fails with EFBIG instead of ending the
  // process. Only the soft limit is lowered, which leaves the hard limit for the destructor to
  // restore.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Undoes both changes so later tests write with the limits they started with.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previousHandler_);
  }

 private:
  rlimit saved_{};
  void (*previousHandler_)(int) = nullptr;
};

// What happens to the log during a pass, after two frames were recorded.
enum class LogFault {
  FullDisk,       // the file size limit stands in for it
  Deleted,        // the log unlinked
  FolderRemoved,  // the record folder with the log in it
  FolderMoved,    // the folder renamed: the log lives on under another path
  MovedAside,     // the log renamed, a new file made under its name
  RenamedOver,    // another file renamed onto the log's name
};

// Whether the fault is found by the next Record or only by Stop.
enum class NoticedAt { NextFrame, Stop };

// error is the expected Error() text, lost the expected LogLost(), and logNow the path, under the
// temp folder, where the two records should remain.
struct LogFaultCase {
  const char* name;
  LogFault fault;
  NoticedAt noticed;
  std::string error;
  bool lost;
  const char* logNow;  // where the two records are afterwards, "" when nowhere
};

class RecorderLogFault : public ::testing::TestWithParam<LogFaultCase> {};

// The recording stops with the reason, the frame that was not kept is not
// counted as recorded, and what is left of the log holds exactly the frames
// recorded before: a frame that cannot be found in a log was not recorded.
TEST_P(RecorderLogFault, StopsAndSaysWhy) {
  const LogFaultCase& c = GetParam();
  testing::TempFolder folder;
  const std::string records = folder.Path("records");
  ASSERT_EQ(::mkdir(records.c_str(), 0755), 0);
  KissRecorder recorder;
  ASSERT_TRUE(recorder.Start(records, kReceived)) << recorder.Error();
  const std::string log = recorder.Path();
  const Bytes frame = BytesOf(TelemetryFrame().Set(1, {0x00, 0x11}));
  // Each record has the same frame and time, so every record is this size.
  const std::size_t recordSize = RecordedFrameBytes(frame, kReceived).size();

  bool stopped = false;
  std::uint64_t recorded = 0;
  // A limit of two and a half records lets two records fit and cuts the third one part-way; the
  // loop stops at 5 so a recorder that never fails cannot loop forever.
  if (c.fault == LogFault::FullDisk) {
    // Room for two and a half records.
    FileSizeLimit limit(2 * recordSize + recordSize / 2);
    while (recorded < 5 && recorder.Record(frame, kReceived)) ++recorded;
  } else {
    ASSERT_TRUE(recorder.Record(frame, kReceived));
    ASSERT_TRUE(recorder.Record(frame, kReceived));
    recorded = 2;
    std::error_code ec;
    switch (c.fault) {
      // Cannot be reached: the branch above handles this fault.
      case LogFault::FullDisk:
        break;
      case LogFault::Deleted:
        std::filesystem::remove(log, ec);
        break;
      case LogFault::FolderRemoved:
        std::filesystem::remove_all(records, ec);
        break;
      case LogFault::FolderMoved:
        std::filesystem::rename(records, folder.Path("moved"), ec);
        break;
      case LogFault::MovedAside:
        std::filesystem::rename(log, folder.Path("aside.kss"), ec);
        // A new file now sits under the log's old name, while the recorder's open file lives on as
        // aside.kss.
        testing::WriteFileBytes(log, "new");
        break;
      case LogFault::RenamedOver:
        testing::WriteFileBytes(folder.Path("other.kss"), "new");
        std::filesystem::rename(folder.Path("other.kss"), log, ec);
        break;
    }
    // A failed setup step must not be taken for the recorder's behaviour.
    ASSERT_FALSE(ec) << ec.message();
    if (c.noticed == NoticedAt::NextFrame) {
      EXPECT_FALSE(recorder.Record(frame, kReceived));
    } else {
      stopped = true;
      EXPECT_FALSE(recorder.Stop());
    }
  }
  // The failed frame must not be counted: both the count of successful calls and FramesRecorded
  // stay at 2, whichever way the fault was found.
  EXPECT_EQ(recorded, 2u);
  EXPECT_FALSE(recorder.Recording());
  EXPECT_EQ(recorder.Error(), c.error);
  EXPECT_EQ(recorder.LogLost(), c.lost);
  EXPECT_EQ(recorder.FramesRecorded(), 2u);
  // For FullDisk the limit is gone by now, so a refused Record shows that the stop is kept and not
  // retried.
  EXPECT_FALSE(recorder.Record(frame, kReceived));  // stays stopped, even with room again
  if (!stopped) {
    // Stop after a failure found by Record also reports failure.
    EXPECT_FALSE(recorder.Stop());
  }

  // An empty logNow means no file keeps the records, either because the log was deleted or because
  // another file was renamed over it.
  if (c.logNow[0] == '\0') return;
  const std::string now = folder.Path(c.logNow);
  // Exactly two records: for FullDisk the cut third record must not remain in the file.
  EXPECT_EQ(testing::ReadFileBytes(now).size(), 2 * recordSize);
  KissLogReader reader;
  CollectingHandler handler;
  EXPECT_TRUE(ReadKissLogFile(now, reader, handler).readable);
  EXPECT_EQ(handler.frames, (std::vector<Bytes>{frame, frame}));
  // In these cases the name the log had now belongs to a file the recorder never opened.
  if (c.fault == LogFault::MovedAside || c.fault == LogFault::RenamedOver) {
    EXPECT_EQ(testing::ReadFileBytes(log), "new");  // never written into
  }
}

// Only FullDisk leaves the log in place, so LogLost is false and Error is the EFBIG text; every
// other fault reports the log as lost. When the folder moved, the records stay readable under
// moved/.
INSTANTIATE_TEST_SUITE_P(
    Faults, RecorderLogFault,
    ::testing::Values(
        LogFaultCase{"FullDisk", LogFault::FullDisk, NoticedAt::NextFrame, std::strerror(EFBIG), false,
                     "records/tavin1-20261213-030405.kss"},
        LogFaultCase{"Deleted", LogFault::Deleted, NoticedAt::NextFrame, "the log has been deleted", true, ""},
        LogFaultCase{"DeletedBeforeTheStop", LogFault::Deleted, NoticedAt::Stop, "the log has been deleted", true, ""},
        LogFaultCase{"FolderRemoved", LogFault::FolderRemoved, NoticedAt::NextFrame, "the log has been deleted", true,
                     ""},
        LogFaultCase{"FolderMoved", LogFault::FolderMoved, NoticedAt::NextFrame, "the log has been moved", true,
                     "moved/tavin1-20261213-030405.kss"},
        LogFaultCase{"FolderMovedBeforeTheStop", LogFault::FolderMoved, NoticedAt::Stop, "the log has been moved",
                     true, "moved/tavin1-20261213-030405.kss"},
        LogFaultCase{"MovedAsideAndReplaced", LogFault::MovedAside, NoticedAt::NextFrame,
                     "another file has taken the log's place", true, "aside.kss"},
        LogFaultCase{"RenamedOver", LogFault::RenamedOver, NoticedAt::NextFrame,
                     "another file has taken the log's place", true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavin1
