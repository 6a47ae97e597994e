// The archive library: what goes in, what is kept once, files it refuses,
// schema versions and the history queries.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <tuple>

#include "archive/archive.h"
#include "archive/archive_history.h"
#include "archive/archive_import.h"
#include "archive/utc_time.h"
#include "ingest/kiss_log_file.h"
#include "telemetry/frame_decoder.h"
#include "telemetry/record_store.h"
#include "tests/archive/archive_fixture.h"
#include "tests/support/hostile_logs.h"
#include "tests/support/test_names.h"

namespace tavin1 {
namespace {

using testing::Bytes;
using testing::FrameNumber;
using testing::LogOf;
using testing::ReadFileBytes;
using testing::TempFolder;

// Opens the archive at path and records a failed open as a non-fatal expectation carrying the
// archive's error text. It still returns the possibly null pointer, so callers follow with
// ASSERT_TRUE before they use it.
std::unique_ptr<Archive> OpenOrFail(const std::string& path) {
  Archive::Opened opened = Archive::Open(path);
  EXPECT_TRUE(opened.archive) << opened.error;
  return std::move(opened.archive);
}

// The distinct telemetry frames of a log, as the reader hands them on.
class DistinctFrames final : public KissFrameHandler {
 public:
  // Keys each frame on bytes 1 to 149 and skips byte 0, so frames that differ only in their first
  // byte fall together. The set keeps each content once, which gives the count the archive is
  // expected to store.
  void OnTelemetryFrame(const KissLogReader& reader) override {
    frames.insert(Bytes(reader.Frame().bytes.begin() + 1, reader.Frame().bytes.begin() + 150));
  }
  // Its size after a read is the number of distinct frames in the log.
  std::set<Bytes> frames;
};

// Gathers the whole CSV export into one string. When from and to are both left empty, no time
// range is passed.
std::string ExportText(Archive& archive, std::optional<std::int64_t> from = {},
                       std::optional<std::int64_t> to = {}) {
  std::string csv;
  // The callback receives the export in blocks and appends each one. Returning true every time
  // lets the export run to its end.
  EXPECT_TRUE(archive.ExportCsv(from, to, '.', [&](std::string_view block) {
    csv += block;
    return true;
  })) << archive.Error();
  return csv;
}

// Runs once for each hostile log, plus the sample log added by LogsToImport.
class HostileLogImport : public ::testing::TestWithParam<test_support::HostileLog> {};

// Imports the log into a fresh archive and checks the stored frame count against an independent
// count of distinct frames. It then imports the same file again and expects no counter, count or
// exported byte to change.
TEST_P(HostileLogImport, KeepsEachFrameOnceAndReimportChangesNothing) {
  const test_support::HostileLog& log = GetParam();
  TempFolder folder;
  const std::string logPath = folder.Path(log.fileName);
  // The content is written into the temporary folder, so ImportLogs reads a real file under the
  // case's own file name.
  testing::WriteBytes(logPath, log.content);
  const std::string archivePath = folder.Path("archive.sqlite");
  const auto archive = OpenOrFail(archivePath);
  ASSERT_TRUE(archive);

  const LogImportResult first = ImportLogs(*archive, std::vector{logPath});
  ASSERT_FALSE(first.archiveFailed) << archive->Error();
  ASSERT_EQ(first.logs.size(), 1u);
  EXPECT_TRUE(first.logs[0].readable);
  // telemetryFrames counts every telemetry frame in the log, repeats included, while added below
  // counts only the distinct ones.
  EXPECT_EQ(first.logs[0].counts.telemetryFrames, log.telemetryFrames);

  DistinctFrames distinct;
  // A separate reader goes over the same bytes to build the reference set of distinct frames that
  // the archive's numbers are compared with.
  KissLogReader reader(false);
  ReadKissLogBytes(log.content, reader, distinct);
  const std::optional<ArchiveStats> stats = archive->Stats();
  ASSERT_TRUE(stats) << archive->Error();
  EXPECT_EQ(stats->frames, distinct.frames.size());
  EXPECT_EQ(first.logs[0].added.added, distinct.frames.size());
  // The export is taken before the second import so that the two texts can be compared byte for
  // byte afterwards.
  const std::string csv = ExportText(*archive);

  // The second import of the same path must find every frame already stored from this very source,
  // at no earlier time.
  const LogImportResult again = ImportLogs(*archive, std::vector{logPath});
  EXPECT_EQ(again.logs[0].added.added, 0u);
  EXPECT_EQ(again.logs[0].added.newSource, 0u);
  EXPECT_EQ(again.logs[0].added.earlier, 0u);
  EXPECT_EQ(archive->Stats()->frames, stats->frames);
  EXPECT_EQ(ExportText(*archive), csv);
}

// The sample log joins the hostile logs with 300 as both of its expected counts. The sample path
// comes from a build definition.
std::vector<test_support::HostileLog> LogsToImport() {
  std::vector<test_support::HostileLog> logs = test_support::HostileLogs();
  const std::string sample = testing::ReadFileBytes(TAVIN1_SAMPLE_LOG);
  logs.push_back({"Sample", "pass-sample.kss", test_support::Bytes(sample.begin(), sample.end()), 300, 300});
  return logs;
}

// Each instance is named after the log's name field, so a failure names the log that caused it.
INSTANTIATE_TEST_SUITE_P(Logs, HostileLogImport, ::testing::ValuesIn(LogsToImport()),
                         [](const auto& info) { return std::string(info.param.name); });

// The late log holds frame 1 at 10:00:05. The early log holds frame 2 at 10:00:01 and frame 1 at
// 10:00:02. Importing the early log second gives one new frame (2), and frame 1 gains a second
// source and an earlier time, so the three counters each read 1.
TEST(ArchiveSources, SameFrameFromTwoLogsIsStoredOnceWithTheEarliestTime) {
  TempFolder folder;
  const std::string late = folder.Path("late.kss");
  const std::string early = folder.Path("early.kss");
  testing::WriteBytes(late, LogOf({{"2024-01-01 10:00:05", FrameNumber(1)}}));
  testing::WriteBytes(early, LogOf({{"2024-01-01 10:00:01", FrameNumber(2)}, {"2024-01-01 10:00:02", FrameNumber(1)}}));
  const auto archive = OpenOrFail(folder.Path("a.sqlite"));
  ASSERT_TRUE(archive);

  ASSERT_FALSE(ImportLogs(*archive, std::vector{late}).archiveFailed);
  // The early log is imported with a station name, which shows up below as
  // sources[1].source.station.
  const LogImportResult second = ImportLogs(*archive, std::vector{early}, "DL0ABC");
  ASSERT_FALSE(second.archiveFailed) << archive->Error();
  EXPECT_EQ(second.logs[0].added.added, 1u);
  EXPECT_EQ(second.logs[0].added.newSource, 1u);
  EXPECT_EQ(second.logs[0].added.earlier, 1u);

  const std::optional<ArchiveStats> stats = archive->Stats();
  ASSERT_TRUE(stats);
  // Two distinct frames in all, even though the two logs hold three entries between them.
  EXPECT_EQ(stats->frames, 2u);
  ASSERT_EQ(stats->sources.size(), 2u);
  // The late log keeps its single frame in the source stats even though that frame now carries the
  // early log's time.
  EXPECT_EQ(stats->sources[0].source.name, SourceName(late));
  EXPECT_EQ(stats->sources[0].frames, 1u);
  EXPECT_EQ(stats->sources[1].source.station, "DL0ABC");
  // The early log counts both of its frames: the one it brought and the one it shares.
  EXPECT_EQ(stats->sources[1].frames, 2u);

  // The shared frame now carries the early log's time, text and position.
  ArchiveHistory history(*archive);
  // Looks up the shared frame at the early log's time. Position 2 is the frame's place in the
  // early log, where it is the second entry.
  const std::optional<HistoryFrame> shared = history.Nearest(4, *ParseReceiveTime("2024-01-01 10:00:02"));
  ASSERT_TRUE(shared);
  EXPECT_EQ(shared->receiveText, "2024-01-01 10:00:02");
  EXPECT_EQ(shared->source.name, SourceName(early));
  EXPECT_EQ(shared->position, 2u);
  EXPECT_EQ(shared->sources, 2u);
  const std::string csv = ExportText(*archive);
  // Once the frame has moved to the earlier time, the late time no longer appears anywhere in the
  // export.
  EXPECT_EQ(csv.find("2024-01-01 10:00:05"), std::string::npos);

  // Either log again: nothing changes.
  ASSERT_FALSE(ImportLogs(*archive, std::vector{late, early}).archiveFailed);
  EXPECT_EQ(archive->Stats()->sources[0].frames, 1u);
  EXPECT_EQ(ExportText(*archive), csv);
}

// A log entry with an empty time string becomes an untimed frame. It appears in an export without
// a range and drops out of any ranged one.
TEST(ArchiveSources, FramesWithoutReceiveTimeComeFirstAndOnlyWithoutRange) {
  TempFolder folder;
  const std::string log = folder.Path("log.kss");
  testing::WriteBytes(log, LogOf({{"", FrameNumber(1)}, {"2024-02-01 00:00:00", FrameNumber(2)}}));
  const auto archive = OpenOrFail(folder.Path("a.sqlite"));
  ASSERT_FALSE(ImportLogs(*archive, std::vector{log}).archiveFailed);
  EXPECT_EQ(archive->Stats()->untimedFrames, 1u);
  const std::string all = ExportText(*archive);
  // Lines end in CRLF and fields are split by ';', so a line starting "\r\n;" is a frame whose
  // time field is empty.
  EXPECT_NE(all.find("\r\n;"), std::string::npos) << "the untimed frame's line starts with an empty time";
  // A range from January to March covers the February frame but not the untimed one.
  const std::string ranged = ExportText(*archive, ParseIsoUtc("2024-01-01"), ParseIsoUtc("2024-03-01"));
  EXPECT_EQ(ranged.find("\r\n;"), std::string::npos);
  EXPECT_NE(ranged.find("2024-02-01 00:00:00;"), std::string::npos);
}

// --- Blocks: frames arriving in any order and a few at a time ---

// Frame i of a run two seconds apart; channel 4 holds i, channel 32 (the
// battery voltage) varies.
IncomingFrame RunFrame(std::uint32_t i, std::int64_t shift = 0) {
  // Channel 4 keeps only the low byte of i, so i = 300 stores 44, and frames past 255 repeat
  // earlier values there.
  TelemetryFrameBuilder builder = FrameNumber(i);
  builder.Set(30, {static_cast<std::uint8_t>(i)});
  // Big-endian value 3000 + (i·37 mod 900), which always lies in 3000..3899. For example, i = 30
  // gives 1110 mod 900 = 210, so 3210.
  builder.SetUInt16BE(75, static_cast<std::uint16_t>(3000 + (i * 37) % 900));
  IncomingFrame frame;
  std::copy(builder.Array().begin(), builder.Array().end(), frame.bytes.begin());
  // Two seconds per frame from a fixed start, moved by shift. For example, i = 3 with no shift
  // gives 1700000006.
  frame.received = 1700000000 + 2 * static_cast<std::int64_t>(i) + shift;
  frame.receiveText = FormatUtc(*frame.received);
  // Positions are 1-based, so frame i sits at position i + 1 whichever subset of the run is added.
  frame.position = i + 1;
  return frame;
}

// A way of feeding the same 700-frame run into an archive, together with how many rows the blocks
// table must end with.
struct ArrivalCase {
  const char* name;
  std::function<void(Archive&)> add;  // the frames of the run, somehow
  // The value of SELECT count(*) FROM blocks after add has run.
  std::int64_t blocks;  // blocks the frames take
};

// Large enough that even an ordered run spreads across three blocks.
constexpr std::uint32_t kRun = 700;  // more than two blocks

// Adds the listed frames in one Add call, under a log source with this name and an empty station.
// The ASSERT only returns from this helper, so a failure ends the loop it sits in but not the
// calling test.
void AddRun(Archive& archive, const char* source, const std::vector<std::uint32_t>& numbers, std::int64_t shift = 0) {
  std::vector<IncomingFrame> frames;
  for (const std::uint32_t i : numbers) frames.push_back(RunFrame(i, shift));
  ASSERT_TRUE(archive.Add({SourceKind::Log, source, ""}, frames)) << archive.Error();
}

// Half-open range [from, to) in steps of step. For example, Numbers(1, 7, 2) gives 1, 3, 5.
std::vector<std::uint32_t> Numbers(std::uint32_t from, std::uint32_t to, std::uint32_t step = 1) {
  std::vector<std::uint32_t> numbers;
  for (std::uint32_t i = from; i < to; i += step) numbers.push_back(i);
  return numbers;
}

class FrameArrival : public ::testing::TestWithParam<ArrivalCase> {};

// However the frames came, the archive answers as if they had come at once
// and in order.
TEST_P(FrameArrival, AnswersAsIfAddedInOrder) {
  TempFolder folder;
  // The reference receives all 700 frames in a single ordered call. Every answer from the archive
  // under test is compared with it.
  const auto reference = OpenOrFail(folder.Path("reference.sqlite"));
  AddRun(*reference, "a", Numbers(0, kRun));
  const std::string path = folder.Path("a.sqlite");
  const auto archive = OpenOrFail(path);
  // The case's own order of Add calls fills the archive under test.
  GetParam().add(*archive);

  EXPECT_EQ(archive->Stats()->frames, kRun);
  EXPECT_EQ(ExportText(*archive), ExportText(*reference));
  const std::int64_t start = 1700000000;
  // A range that starts and ends inside the run, so both ends cut between frames.
  EXPECT_EQ(ExportText(*archive, start + 301, start + 1001), ExportText(*reference, start + 301, start + 1001));
  ArchiveHistory history(*archive);
  ArchiveHistory expected(*reference);
  // Seven columns over 1400 s give 200 s, or 100 frames, per column. Fifty columns over 444 s give
  // columns of about 8.9 s, so column edges fall between frames. Both channels must agree on frame
  // count, min and max in every column.
  for (const auto& [from, to, columns] : {std::tuple{start, start + 1400, 7}, std::tuple{start + 333, start + 777, 50}}) {
    std::vector<ChannelColumns> got;
    std::vector<ChannelColumns> want;
    ASSERT_TRUE(history.Columns(std::vector{4, 32}, from, to, columns, got)) << archive->Error();
    ASSERT_TRUE(expected.Columns(std::vector{4, 32}, from, to, columns, want));
    for (std::size_t c = 0; c < 2; ++c) {
      for (int i = 0; i < columns; ++i) {
        const MinMaxColumn& a = got[c].columns[static_cast<std::size_t>(i)];
        const MinMaxColumn& b = want[c].columns[static_cast<std::size_t>(i)];
        EXPECT_EQ(std::tie(a.frames, a.min, a.max), std::tie(b.frames, b.min, b.max)) << "column " << i;
      }
    }
  }
  // start - 50 lies before the first frame and start + 5000 after the last (start + 1398). start +
  // 556 is frame 278 exactly. start + 555 sits equally far from frames 277 and 278, so the tie
  // must resolve the same way in both archives.
  for (const std::int64_t time : {start - 50, start + 555, start + 556, start + 5000}) {
    EXPECT_EQ(history.Nearest(4, time)->received, expected.Nearest(4, time)->received) << time - start;
  }
  // With frames only two seconds apart there is no silence long enough to split them, so the run
  // is one pass.
  EXPECT_EQ(archive->Passes(start, start + 2000)->size(), 1u);
  // The block count is read straight from the file over a separate SQL connection.
  EXPECT_EQ(testing::QueryInt(path, "SELECT count(*) FROM blocks"), GetParam().blocks);
  EXPECT_TRUE(archive->Check()->ok);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, FrameArrival,
    ::testing::Values(
        ArrivalCase{"OneByOne",  // as live frames come: the newest block takes them on
                    [](Archive& archive) {
                      // 700 single-frame Add calls end in the same three blocks as one ordered
                      // call.
                      for (std::uint32_t i = 0; i < kRun; ++i) AddRun(archive, "a", {i});
                    },
                    3},
        ArrivalCase{"LaterHalfFirst",
                    [](Archive& archive) {
                      // Frames 350..699 arrive first, and the earlier half follows in a second
                      // call, ending in four blocks.
                      AddRun(archive, "a", Numbers(350, kRun));
                      AddRun(archive, "a", Numbers(0, 350));
                    },
                    4},
        ArrivalCase{"Interleaved",  // two logs of the same hours: blocks overlap in time
                    [](Archive& archive) {
                      // Even frames come under source "a" and odd frames under "b", so each source
                      // alone has gaps of four seconds.
                      AddRun(archive, "a", Numbers(0, kRun, 2));
                      AddRun(archive, "b", Numbers(1, kRun, 2));
                    },
                    4},
        ArrivalCase{"EarlierTimesLater",  // every frame moves to the second source's earlier time
                    [](Archive& archive) {
                      // All frames are first stored 100000 s late under "late". The two calls
                      // under "a" then give every one of them an earlier time.
                      AddRun(archive, "late", Numbers(0, kRun), 100000);
                      AddRun(archive, "a", Numbers(0, 400));
                      AddRun(archive, "a", Numbers(400, kRun));
                    },
                    3}),
    [](const auto& info) { return std::string(info.param.name); });

// Two connections (the window and the tool) adding in turns: each sees the
// frames the other added, so nothing is stored twice.
TEST(ArchiveWriters, EachSeesTheOthersFrames) {
  // Two Archive objects on one file stand for two processes. They take turns, and each step's
  // counts show what that writer found already stored by the other.
  TempFolder folder;
  const std::string path = folder.Path("a.sqlite");
  const auto window = OpenOrFail(path);
  const auto tool = OpenOrFail(path);
  struct Step {
    Archive* archive;
    std::uint32_t frame;
    std::int64_t shift;
    const char* source;
    // Expected counts, compared below as added, newSource, known and earlier.
    AddCounts want;
  };
  // Tracing the steps: frame 1 is new for the window, then a new source for the tool. The tool
  // gives frame 2 sixty seconds earlier, so it is a new source with an earlier time. The window
  // repeating frame 2 is only known. Frame 3 comes first from the tool, then as a new source from
  // the window.
  const std::vector<Step> steps{
      {window.get(), 1, 0, "live", {1, 0, 0, 0}},
      {tool.get(), 1, 0, "log", {0, 1, 0, 0}},
      {window.get(), 2, 0, "live", {1, 0, 0, 0}},
      {tool.get(), 2, -60, "log", {0, 1, 0, 1}},
      {window.get(), 2, 0, "live", {0, 0, 1, 0}},
      {tool.get(), 3, 0, "log", {1, 0, 0, 0}},
      {window.get(), 3, 0, "live", {0, 1, 0, 0}},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    const Step& step = steps[i];
    AddCounts counts;
    const IncomingFrame frame = RunFrame(step.frame, step.shift);
    // A span over the single local frame, with counts filled in by Add.
    ASSERT_TRUE(step.archive->Add({SourceKind::Log, step.source, ""}, std::span(&frame, 1), &counts));
    EXPECT_EQ(std::tie(counts.added, counts.newSource, counts.known, counts.earlier),
              std::tie(step.want.added, step.want.newSource, step.want.known, step.want.earlier));
  }
  // Each connection counts three frames, so none was stored twice by the two writers.
  EXPECT_EQ(window->Stats()->frames, 3u);
  EXPECT_EQ(tool->Stats()->frames, 3u);
  // Frame 2 now carries the tool's time (shift -60) and the "log" source, and it counts both
  // sources.
  const std::optional<HistoryFrame> moved = ArchiveHistory(*window).Nearest(4, *RunFrame(2, -60).received);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->received, *RunFrame(2, -60).received);
  EXPECT_EQ(moved->source.name, "log");
  EXPECT_EQ(moved->sources, 2u);
}

// --- Files that are not ours, schema versions, damage ---

TEST(ArchiveFiles, RefusesOtherFilesAndLeavesThemUnchanged) {
  // Each case makes a file at the path that this program did not write.
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
  };
  // Covers plain text, a six-byte file, an SQLite file with no marker, one marked with another
  // application id, and one that has an uncheckpointed WAL beside it.
  const std::vector<Case> cases = {
      {"Text", [](const std::string& path) { testing::WriteText(path, "not a database\n"); }},
      {"ShortBinary", [](const std::string& path) { testing::WriteText(path, std::string("SQLite", 6)); }},
      {"ForeignSqlite",
       [](const std::string& path) { testing::ExecuteSql(path, "CREATE TABLE t(x); INSERT INTO t VALUES(1);"); }},
      {"SqliteOfAnotherApplication",
       [](const std::string& path) { testing::ExecuteSql(path, "PRAGMA application_id = 42; CREATE TABLE t(x);"); }},
      // A WAL of its own, left as its program left it: opening must not
      // checkpoint it into the file.
      {"ForeignSqliteWithWal",
       [](const std::string& path) {
         sqlite3* db = nullptr;
         sqlite3_open(path.c_str(), &db);
         // With checkpoint-on-close turned off, closing leaves the rows in the -wal file and not
         // in the main file.
         sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
         sqlite3_exec(db, "PRAGMA journal_mode = WAL; CREATE TABLE t(x); INSERT INTO t VALUES(1);", nullptr, nullptr,
                      nullptr);
         sqlite3_close(db);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string path = folder.Path("other.db");
    c.make(path);
    // The main file, its WAL and the folder's list of names are all captured, so that any rewrite,
    // checkpoint or leftover side file would show up.
    const std::string before = ReadFileBytes(path);
    const std::string walBefore = ReadFileBytes(path + "-wal");
    const std::set<std::string> namesBefore = folder.Names();
    // Both access modes must refuse the file with the same message.
    for (Archive::Access access : {Archive::Access::ReadWrite, Archive::Access::ReadOnly}) {
      const Archive::Opened opened = Archive::Open(path, access);
      EXPECT_FALSE(opened.archive);
      EXPECT_EQ(opened.error, path + " is not an archive of the Tavin-1 Telemetry Decoder; it was left as it is");
    }
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_EQ(ReadFileBytes(path + "-wal"), walBefore);
    // The same names afterwards means that no journal, shared-memory or other file was left
    // behind.
    EXPECT_EQ(folder.Names(), namesBefore);
  }
}

// A newly created archive carries the program's application id and the current schema version in
// its SQLite header fields.
TEST(ArchiveFiles, NewArchiveIsMarkedAsOurs) {
  TempFolder folder;
  const std::string path = folder.Path("new.sqlite");
  ASSERT_TRUE(OpenOrFail(path));
  EXPECT_EQ(testing::QueryInt(path, "PRAGMA application_id"), kArchiveApplicationId);
  EXPECT_EQ(testing::QueryInt(path, "PRAGMA user_version"), kArchiveSchemaVersion);
}

// An archive the program wrote in schema version 2 (tests/archive/data: four
// logs, one of them without receive times, one from a second station giving
// earlier times for 22 of the frames of another), with its export and stats
// as that version gave them. Version 1 was the same without `history`.
struct OldSchemaCase {
  // Each case turns the stored version 2 archive into the older version to be upgraded.
  const char* name;
  const char* sql;  // what makes the older version out of the file
  // The user_version the file must report before the archive opens it.
  std::int64_t version;
};

class OlderSchema : public ::testing::TestWithParam<OldSchemaCase> {};

TEST_P(OlderSchema, IsUpgradedInPlaceWithTheSameAnswers) {
  const std::string data = std::string(TAVIN1_ARCHIVE_TEST_DATA) + "/";
  TempFolder folder;
  const std::string path = folder.Path("old.sqlite");
  // The stored archive is copied first, so the test data is never altered.
  std::filesystem::copy_file(data + "archive-v2.sqlite", path);
  testing::ExecuteSql(path, GetParam().sql);
  ASSERT_EQ(testing::QueryInt(path, "PRAGMA user_version"), GetParam().version);

  // Opening the archive read-write performs the upgrade in the same file.
  const auto archive = OpenOrFail(path);
  ASSERT_TRUE(archive);
  EXPECT_EQ(testing::QueryInt(path, "PRAGMA user_version"), kArchiveSchemaVersion);
  // None of the tables named frames, history or other_sources is left after the upgrade.
  EXPECT_EQ(testing::QueryInt(path, "SELECT count(*) FROM sqlite_schema WHERE name IN ('frames', 'history', 'other_sources')"), 0);
  // The full and ranged exports must match byte for byte the files the old version wrote.
  EXPECT_EQ(ExportText(*archive), ReadFileBytes(data + "archive-v2.export.csv"));
  EXPECT_EQ(ExportText(*archive, *ParseReceiveTime("2023-11-14 21:15:00"), *ParseReceiveTime("2023-11-14 23:50:00")),
            ReadFileBytes(data + "archive-v2.range.csv"));

  // The stats as the tool printed them then.
  const std::optional<ArchiveStats> stats = archive->Stats();
  ASSERT_TRUE(stats) << archive->Error();
  // Rebuilds the text the tool printed for stats, field by field, so the stats can be compared
  // with the stored printout.
  std::string printed = "frames: " + std::to_string(stats->frames) + "\nframes without a receive time: " +
                        std::to_string(stats->untimedFrames) + "\npasses: " + std::to_string(stats->passes) +
                        "\nfirst received: " + FormatUtc(*stats->first) + " UTC\nlast received: " +
                        FormatUtc(*stats->last) + " UTC\nsources: " + std::to_string(stats->sources.size()) + "\n";
  for (const SourceStats& source : stats->sources) {
    // The station part is printed only when the source has a station.
    printed += "  log " + source.source.name + (source.source.station.empty() ? "" : ", station " + source.source.station) +
               ": " + std::to_string(source.frames) + " frames\n";
  }
  EXPECT_EQ(printed, ReadFileBytes(data + "archive-v2.stats.txt"));

  // Frames as the hover finds them: one the second station gave earlier
  // (its time, log and position now), one both gave at the same time, one
  // only the evening log gave (the first of two in that second).
  struct Nearest {
    const char* time;
    const char* log;
    std::uint64_t position;
    std::uint64_t sources;
  };
  ArchiveHistory history(*archive);
  // The three expected lookups given in the comment above, with each frame's log, position and
  // source count.
  for (const Nearest& n : {Nearest{"2023-11-14 21:13:20", "other-station.kss", 1, 2},
                           Nearest{"2023-11-14 23:55:27", "morning.kss", 40, 2},
                           Nearest{"2023-11-14 23:50:13", "evening.kss", 29, 1}}) {
    SCOPED_TRACE(n.time);
    const std::optional<HistoryFrame> frame = history.Nearest(4, *ParseReceiveTime(n.time));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->receiveText, n.time);
    // Source names are stored as the paths the logs had when they were imported, not as paths in
    // the test folder.
    EXPECT_EQ(frame->source.name, std::string("/tmp/station-logs/") + n.log);
    EXPECT_EQ(frame->position, n.position);
    EXPECT_EQ(frame->sources, n.sources);
  }

  // It takes new frames and keeps the old ones once.
  const std::string log = folder.Path("log.kss");
  // One frame at a time after everything in the old archive.
  testing::WriteBytes(log, LogOf({{"2023-11-15 10:00:00", FrameNumber(1)}}));
  const LogImportResult added = ImportLogs(*archive, std::vector{log});
  ASSERT_FALSE(added.archiveFailed) << archive->Error();
  EXPECT_EQ(added.logs[0].added.added, 1u);
  // One frame is added and the total is 77, so the upgraded archive held 76 before.
  EXPECT_EQ(archive->Stats()->frames, 77u);
  const std::optional<CheckReport> check = archive->Check();
  ASSERT_TRUE(check);
  EXPECT_TRUE(check->ok);
}

// The Version2 SQL changes nothing. The Version1 SQL drops history and sets user_version to 1.
INSTANTIATE_TEST_SUITE_P(Versions, OlderSchema,
                         ::testing::Values(OldSchemaCase{"Version2", "SELECT 1", 2},
                                           OldSchemaCase{"Version1", "DROP TABLE history; PRAGMA user_version = 1;", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ArchiveFiles, NewerSchemaIsRefusedUnchanged) {
  TempFolder folder;
  const std::string path = folder.Path("newer.sqlite");
  // Creates a current archive and closes it before marking it as newer.
  ASSERT_TRUE(OpenOrFail(path));
  // The truncating checkpoint moves everything into the main file, so the byte comparison below
  // covers the whole archive.
  testing::ExecuteSql(path, "PRAGMA user_version = 4; PRAGMA wal_checkpoint(TRUNCATE);");
  const std::string before = ReadFileBytes(path);
  for (Archive::Access access : {Archive::Access::ReadWrite, Archive::Access::ReadOnly}) {
    const Archive::Opened opened = Archive::Open(path, access);
    EXPECT_FALSE(opened.archive);
    // The message names both the file's version and the highest version this build reads.
    EXPECT_EQ(opened.error, path +
                                " was written by a newer version of the Tavin-1 Telemetry Decoder (archive version 4; "
                                "this version reads up to 3); it was left as it is: update the program to use it");
  }
  EXPECT_EQ(ReadFileBytes(path), before);
}

TEST(ArchiveFiles, DamagedArchiveIsReportedNotCrashedOn) {
  TempFolder folder;
  const std::string log = folder.Path("log.kss");
  const std::string path = folder.Path("damaged.sqlite");
  {
    std::vector<testing::LogEntry> entries;
    // 3000 frames one second apart make the file larger than the damaged range, which the check
    // below confirms.
    for (std::uint32_t i = 0; i < 3000; ++i) entries.push_back({FormatUtc(1700000000 + i), FrameNumber(i)});
    testing::WriteBytes(log, LogOf(entries));
    const auto archive = OpenOrFail(path);
    ASSERT_FALSE(ImportLogs(*archive, std::vector{log}).archiveFailed);
  }
  // After this checkpoint the pages lie in the main file and not in the WAL, so overwriting the
  // file reaches them.
  testing::ExecuteSql(path, "PRAGMA wal_checkpoint(TRUNCATE);");
  // Scribble over pages in the middle, where the tables' leaves lie.
  std::string bytes = ReadFileBytes(path);
  ASSERT_GT(bytes.size(), 200000u);
  // Writes 600 bytes at every 4096-byte step from 40960 up to 196608, which is 39 places in all.
  for (std::size_t at = 40960; at < 200000; at += 4096) std::fill_n(bytes.begin() + static_cast<long>(at), 600, '\x5A');
  testing::WriteText(path, bytes);

  // A damaged archive still opens read-only. The damage is found by Check and by reading, not by
  // Open.
  Archive::Opened opened = Archive::Open(path, Archive::Access::ReadOnly);
  ASSERT_TRUE(opened.archive) << opened.error;
  const std::optional<CheckReport> report = opened.archive->Check();
  ASSERT_TRUE(report);
  EXPECT_FALSE(report->ok);
  EXPECT_FALSE(report->problems.empty());

  std::string csv;
  // The export must fail rather than crash, whatever it has handed over by then.
  EXPECT_FALSE(opened.archive->ExportCsv({}, {}, '.', [&](std::string_view block) {
    csv += block;
    return true;
  }));
  // The error names the archive and begins an indented list of what was found.
  EXPECT_TRUE(opened.archive->Error().starts_with("the archive " + path + " is damaged:\n  "))
      << opened.archive->Error();
}

// --- SatNOGS DB downloads ---

std::string Hex(std::span<const std::uint8_t> bytes) {
  // Two uppercase digits per byte, high nibble first. For example, 0x3C becomes "3C".
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (std::uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

// The 148 bytes after the KISS command byte, as SatNOGS DB holds a frame.
std::string SatnogsHex(std::uint32_t n) { return Hex(FrameNumber(n).Span().subspan(1)); }

// One download text with its expected results: frames kept, entries of the wrong length, other bad
// entries, and the first kept frame's time text and station.
struct SatnogsCase {
  const char* name;
  std::string content;
  std::size_t frames;
  std::uint64_t wrongLength;
  std::uint64_t bad;
  std::string firstText;
  std::string firstStation;
};

class SatnogsDownload : public ::testing::TestWithParam<SatnogsCase> {};

TEST_P(SatnogsDownload, GoodEntriesKeptOthersCounted) {
  const SatnogsCase& c = GetParam();
  // Parsing works on the text alone, without any archive.
  const SatnogsParse parse = ParseSatnogsDownload(c.content);
  ASSERT_TRUE(parse.ok) << parse.error;
  EXPECT_EQ(parse.frames.size(), c.frames);
  EXPECT_EQ(parse.wrongLength, c.wrongLength);
  EXPECT_EQ(parse.badEntries, c.bad);
  if (!parse.frames.empty()) {
    EXPECT_EQ(parse.frames[0].frame.receiveText, c.firstText);
    EXPECT_EQ(parse.frames[0].station, c.firstStation);
    // The parsed frame gets a zero first byte in front of the downloaded bytes, and the rest
    // matches frame 1 after its first byte.
    EXPECT_EQ(parse.frames[0].frame.bytes[0], 0);
    EXPECT_EQ(Hex(std::span(parse.frames[0].frame.bytes).subspan(1)), SatnogsHex(1));
  }
}

// JsonList keeps the first and last entries, the last because +02:00 makes it 12:00:05 UTC. The
// entry missing one byte counts as wrong length. The non-hex frame, the bad timestamp, the missing
// frame and the bare 42 are the four bad entries. In Text, the extra "00" is wrong length, "no bar
// here" and month 13 are bad, and the empty line counts as neither.
INSTANTIATE_TEST_SUITE_P(
    Forms, SatnogsDownload,
    ::testing::Values(
        SatnogsCase{"JsonList",
                    R"([{"frame":")" + SatnogsHex(1) + R"(","timestamp":"2023-05-01T12:00:01Z","observer":"DL0ABC-JO40"},
                        {"frame":")" + SatnogsHex(2).substr(2) + R"(","timestamp":"2023-05-01T12:00:02Z"},
                        {"frame":"XYZ","timestamp":"2023-05-01T12:00:03Z"},
                        {"frame":")" + SatnogsHex(3) + R"(","timestamp":"yesterday"},
                        {"timestamp":"2023-05-01T12:00:04Z"},
                        42,
                        {"frame":")" + SatnogsHex(4) + R"(","timestamp":"2023-05-01T14:00:05.123+02:00","station":"Home"}])",
                    2, 1, 4, "2023-05-01 12:00:01", "DL0ABC-JO40"},
        SatnogsCase{"JsonPage",
                    R"({"count":1,"results":[{"frame":")" + SatnogsHex(1) +
                        R"(","timestamp":"2023-05-01T12:00:01"}]})",
                    1, 0, 0, "2023-05-01 12:00:01", ""},
        SatnogsCase{"Text",
                    "2023-05-01 12:00:01|" + SatnogsHex(1) + "\r\n" +
                        "2023-05-01T12:00:02Z|" + SatnogsHex(2) + "00\n" +
                        "no bar here\n" +
                        "\n" +
                        "2023-13-01 12:00:03|" + SatnogsHex(3) + "\n" +
                        "2023-05-01 12:00:04|" + SatnogsHex(4) + "\n",
                    2, 1, 2, "2023-05-01 12:00:01", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Frame 1 comes from observer A at 12:00:01 and from B at 12:00:00, and frame 2 comes from B. That
// makes two distinct frames, one source per observer, and B's earlier time as the first receive
// time.
TEST(SatnogsImport, EachStationIsASourceAndReimportChangesNothing) {
  TempFolder folder;
  const std::string file = folder.Path("frames.json");
  testing::WriteText(file, R"([{"frame":")" + SatnogsHex(1) + R"(","timestamp":"2023-05-01T12:00:01Z","observer":"A"},
                              {"frame":")" + SatnogsHex(1) + R"(","timestamp":"2023-05-01T12:00:00Z","observer":"B"},
                              {"frame":")" + SatnogsHex(2) + R"(","timestamp":"2023-05-01T12:00:09Z","observer":"B"}])");
  const auto archive = OpenOrFail(folder.Path("a.sqlite"));
  const SatnogsImportResult first = ImportSatnogsFile(*archive, file);
  ASSERT_TRUE(first.readable) << first.error;
  ASSERT_FALSE(first.archiveFailed) << archive->Error();
  EXPECT_EQ(first.added.added, 2u);
  const std::optional<ArchiveStats> stats = archive->Stats();
  EXPECT_EQ(stats->frames, 2u);
  ASSERT_EQ(stats->sources.size(), 2u);
  EXPECT_EQ(stats->sources[0].source.kind, SourceKind::Satnogs);
  // B is the source holding two frames: the one it shares with A and frame 2.
  EXPECT_EQ(stats->sources[1].frames, 2u);
  EXPECT_EQ(*stats->first, *ParseIsoUtc("2023-05-01T12:00:00"));

  // The same file again adds nothing, brings no new source and moves no time.
  const SatnogsImportResult again = ImportSatnogsFile(*archive, file);
  EXPECT_EQ(again.added.added + again.added.newSource + again.added.earlier, 0u);

  // Truncated JSON leaves the file unreadable, with a fixed error text.
  testing::WriteText(folder.Path("broken.json"), "[{\"frame\": ");
  const SatnogsImportResult broken = ImportSatnogsFile(*archive, folder.Path("broken.json"));
  EXPECT_FALSE(broken.readable);
  EXPECT_EQ(broken.error, "not valid JSON");
}

// --- History ---

class HistoryQueries : public ::testing::Test {
 protected:
  // Writes and imports the six-frame log into a fresh archive before every test in this fixture.
  void SetUp() override {
    // Two passes of three frames, 90 minutes apart; channel 4 (a byte) holds
    // the frame's number so the columns can be read off.
    std::vector<testing::LogEntry> entries;
    for (std::uint32_t i = 0; i < 6; ++i) {
      TelemetryFrameBuilder frame = FrameNumber(i);
      // Frame i stores 10 + i, so frames 0..5 hold 10..15.
      frame.Set(30, {static_cast<std::uint8_t>(10 + i)});
      entries.push_back({FormatUtc(Time(i)), frame});
    }
    log_ = folder_.Path("passes.kss");
    testing::WriteBytes(log_, LogOf(entries));
    archive_ = OpenOrFail(folder_.Path("a.sqlite"));
    ASSERT_FALSE(ImportLogs(*archive_, std::vector{log_}).archiveFailed);
  }

  // Frames 0..2 lie at offsets 0, 60 and 120, and frames 3..5 at 5400, 5460 and 5520. For example,
  // Time(4) is kStart + 5460.
  static std::int64_t Time(std::uint32_t i) { return kStart + (i < 3 ? i * 60 : 5400 + (i - 3) * 60); }

  static constexpr std::int64_t kStart = 1700000000;
  TempFolder folder_;
  std::string log_;
  std::unique_ptr<Archive> archive_;
};

TEST_F(HistoryQueries, ColumnsHoldMinMaxAndGapsStayEmpty) {
  ArchiveHistory history(*archive_);
  std::vector<ChannelColumns> out;
  // 10 columns of 600 s each over [start, start + 6000).
  ASSERT_TRUE(history.Columns(std::vector{4, 25}, kStart, kStart + 6000, 10, out));
  ASSERT_EQ(out.size(), 2u);
  const std::vector<MinMaxColumn>& byte = out[0].columns;
  EXPECT_EQ(byte[0].frames, 3u);
  EXPECT_EQ(byte[0].min, 10);
  EXPECT_EQ(byte[0].max, 12);
  for (int i = 1; i < 9; ++i) EXPECT_TRUE(byte[static_cast<std::size_t>(i)].Empty()) << "column " << i;
  EXPECT_EQ(byte[9].frames, 3u);
  EXPECT_EQ(byte[9].min, 13);
  EXPECT_EQ(byte[9].max, 15);
  // Channels come back in the order asked for, each carrying its channel number.
  EXPECT_EQ(out[1].channel, 25);
  EXPECT_EQ(out[1].columns[0].frames, 3u);

  // Zoom into the first pass, then pan past its end: same answers from what
  // is held, and from a fresh reader.
  for (int fresh = 0; fresh < 2; ++fresh) {
    ArchiveHistory other(*archive_);
    // The first round reuses the reader that has already answered a query. The second uses a new
    // reader on the same archive.
    ArchiveHistory& reader = fresh == 1 ? other : history;
    // Two 60 s columns over [60, 180): the first holds frame 1 (11) and the second frame 2 (12).
    ASSERT_TRUE(reader.Columns(std::vector{4}, kStart + 60, kStart + 180, 2, out));
    EXPECT_EQ(out[0].columns[0].min, 11);
    EXPECT_EQ(out[0].columns[1].max, 12);
    // One column from the second pass onwards holds its three frames.
    ASSERT_TRUE(reader.Columns(std::vector{4}, kStart + 5400, kStart + 9000, 1, out));
    EXPECT_EQ(out[0].columns[0].frames, 3u);
  }
}

TEST_F(HistoryQueries, SeesFramesAddedAfterItsFirstQuery) {
  ArchiveHistory history(*archive_);
  std::vector<ChannelColumns> out;
  // This first query is made before any writing, so the later answer shows whether the reader
  // notices new frames.
  ASSERT_TRUE(history.Columns(std::vector{4}, kStart, kStart + 6000, 1, out));
  EXPECT_EQ(out[0].columns[0].frames, 6u);
  const std::string more = folder_.Path("more.kss");
  // Frame 99 at offset 30 falls inside the queried window, so the single column should grow from 6
  // to 7 frames.
  testing::WriteBytes(more, LogOf({{FormatUtc(kStart + 30), FrameNumber(99)}}));
  // Another connection, as another process would.
  const auto writer = OpenOrFail(archive_->Path());
  ASSERT_FALSE(ImportLogs(*writer, std::vector{more}).archiveFailed);
  ASSERT_TRUE(history.Columns(std::vector{4}, kStart, kStart + 6000, 1, out));
  EXPECT_EQ(out[0].columns[0].frames, 7u);
}

TEST_F(HistoryQueries, NearestFrameNamesItsLogAndPosition) {
  ArchiveHistory history(*archive_);
  struct Case {
    std::int64_t time;
    std::uint32_t frame;
  };
  // Offset -1000 gives frame 0. Offset 89 is 29 s from frame 1 and 31 s from frame 2. Offset 90 is
  // equally far from both and must give the earlier frame, 1. Offset 91 gives frame 2, and 99999
  // gives the last frame.
  for (const Case c : {Case{kStart - 1000, 0}, Case{kStart + 89, 1}, Case{kStart + 90, 1}, Case{kStart + 91, 2},
                       Case{kStart + 99999, 5}}) {
    SCOPED_TRACE(c.time - kStart);
    const std::optional<HistoryFrame> nearest = history.Nearest(4, c.time);
    ASSERT_TRUE(nearest);
    EXPECT_EQ(nearest->received, Time(c.frame));
    EXPECT_EQ(nearest->value, ChannelValue::UnsignedByte(static_cast<std::uint8_t>(10 + c.frame)));
    EXPECT_EQ(nearest->source.kind, SourceKind::Log);
    EXPECT_EQ(nearest->source.name, SourceName(log_));
    // The position is the frame's 1-based place in the log.
    EXPECT_EQ(nearest->position, c.frame + 1);
  }
}

TEST_F(HistoryQueries, PassesAreSplitByLongSilences) {
  // The 90-minute silence between the two groups of frames splits them into two passes.
  const std::optional<std::vector<Pass>> passes = archive_->Passes(kStart, kStart + 100000);
  ASSERT_TRUE(passes);
  ASSERT_EQ(passes->size(), 2u);
  EXPECT_EQ((*passes)[0].first, kStart);
  EXPECT_EQ((*passes)[0].last, kStart + 120);
  // The last pass is found on its own, with its first and last times and its frame count.
  const std::optional<Pass> last = archive_->LastPass();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->first, kStart + 5400);
  EXPECT_EQ(last->last, kStart + 5520);
  EXPECT_EQ(last->frames, 3u);
  EXPECT_EQ(archive_->Stats()->passes, 2u);
}

// For every channel, the value the archive returns must equal the decoder's value for the same
// frame, checked on the first frame, frame 77 and the last frame.
TEST(ArchiveValues, StoredFieldsGiveTheDecodersValuesBitForBit) {
  const std::vector<GeneratedTelemetryFrame> frames = [] {
    std::vector<GeneratedTelemetryFrame> out;
    LogGeneratorOptions options;
    options.telemetryFrames = 200;
    GenerateKissLog(options, &out);
    return out;
  }();
  std::vector<IncomingFrame> incoming;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    IncomingFrame frame;
    frame.bytes = frames[i].bytes;
    frame.received = 1700000000 + static_cast<std::int64_t>(i);
    frame.receiveText = FormatUtc(*frame.received);
    frame.position = i + 1;
    incoming.push_back(frame);
  }
  TempFolder folder;
  const auto archive = OpenOrFail(folder.Path("a.sqlite"));
  // All 200 frames are added in one call as a live source with only a station.
  ASSERT_TRUE(archive->Add({SourceKind::Live, "", "DL0ABC"}, incoming));
  ArchiveHistory history(*archive);
  for (int channel = 0; channel < kChannelCount; ++channel) {
    for (std::size_t i : {std::size_t{0}, std::size_t{77}, frames.size() - 1}) {
      FrameBuffer buffer{};
      // The generated bytes go in after byte 0, which stays zero from the value-initialised
      // buffer, as a frame the reader hands on looks.
      std::copy(frames[i].bytes.begin(), frames[i].bytes.end(), buffer.bytes.begin() + 1);
      TelemetryRecord record;
      DecodeTelemetryChannels(buffer, "", record);
      // Each frame is one second from its neighbours, so looking it up at its own time finds that
      // very frame.
      const std::optional<HistoryFrame> got = history.Nearest(channel, *incoming[i].received);
      ASSERT_TRUE(got);
      EXPECT_EQ(got->value, record.channels[static_cast<std::size_t>(channel)]) << "channel " << channel;
    }
  }
}

}  // namespace
}  // namespace tavin1
