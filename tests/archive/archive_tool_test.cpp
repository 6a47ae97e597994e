// tavin1-archive end to end: its export against tavin1-csv, its usage, and
// the archive under a killed import and under two processes at once.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "archive/archive.h"
#include "archive/archive_history.h"
#include "archive/archive_import.h"
#include "archive/utc_time.h"
#include "tests/archive/archive_fixture.h"
#include "tests/cli/run_tool.h"

namespace tavin1 {
namespace {

using testing::ReadFileBytes;
using testing::RunTool;
using testing::TempFolder;
using testing::ToolRun;

// The path of the archive tool under test, set by the build.
const std::string kTool = TAVIN1_ARCHIVE_TOOL;

// Runs the log generator with a frame count, a seed and a start time, writes the log to name in
// the folder, and returns its path.
std::string GenerateLog(const TempFolder& folder, const std::string& name, int frames, int seed,
                        std::int64_t start) {
  const std::string path = folder.Path(name);
  // The same seed and start always give the same log, so the test can compare tool outputs
  // exactly.
  const ToolRun run = RunTool(TAVIN1_GENLOG_TOOL, {"--frames", std::to_string(frames), "--seed", std::to_string(seed),
                                                   "--start", std::to_string(start), "-o", path});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  return path;
}

using LocaleCase = std::map<std::string, std::string>;

// Each parameter is the environment the tools run under, so the export must not change with
// LC_ALL.
class ArchiveExport : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(ArchiveExport, IsByteIdenticalToTavin1CsvOnLogsInReceiveTimeOrder) {
  TempFolder folder;
  const std::string first = GenerateLog(folder, "first.kss", 700, 1, 1600000000);
  // The second log starts thirty days after the first.
  const std::string second = GenerateLog(folder, "second.kss", 500, 2, 1600000000 + 30 * 86400);
  const std::string archive = folder.Path("a.sqlite");
  const ToolRun import = RunTool(kTool, {"--archive", archive, "import", first, second}, GetParam());
  ASSERT_EQ(import.exitCode, 0) << import.err;
  // Each log gets one line on stdout, and on an empty archive every frame is new.
  EXPECT_EQ(import.out, first + ": 700 telemetry frames, 700 new to the archive, 0 already in it\n" + second +
                            ": 500 telemetry frames, 500 new to the archive, 0 already in it\n");

  const std::string expected = folder.Path("expected.csv");
  // The reference export comes from the CSV tool run over the same two logs in the same order.
  ASSERT_EQ(RunTool(TAVIN1_CSV_TOOL, {"-o", expected, first, second}, GetParam()).exitCode, 0);
  const std::string out = folder.Path("out.csv");
  const ToolRun exported = RunTool(kTool, {"--archive", archive, "export", "-o", out}, GetParam());
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  // Writing to -o leaves stdout empty.
  EXPECT_EQ(exported.out, "");
  EXPECT_EQ(ReadFileBytes(out), ReadFileBytes(expected));
  const ToolRun toStdout = RunTool(kTool, {"--archive", archive, "export"}, GetParam());
  EXPECT_EQ(toStdout.out, ReadFileBytes(expected));

  // A range: exactly the second log's frames.
  const std::string secondOnly = folder.Path("second-expected.csv");
  ASSERT_EQ(RunTool(TAVIN1_CSV_TOOL, {"-o", secondOnly, second}, GetParam()).exitCode, 0);
  // --from takes only the YYYY-MM-DD of the second log's start. The test expects this to select
  // exactly that log's frames.
  const ToolRun ranged =
      RunTool(kTool, {"--archive", archive, "export", "--from", FormatUtc(1600000000 + 30 * 86400).substr(0, 10)},
              GetParam());
  EXPECT_EQ(ranged.out, ReadFileBytes(secondOnly));
}

// Instances are named "C" and "German" by their index.
INSTANTIATE_TEST_SUITE_P(Locales, ArchiveExport,
                         ::testing::Values(LocaleCase{{"LC_ALL", "C"}}, LocaleCase{{"LC_ALL", "de_DE.UTF-8"}}),
                         [](const auto& info) { return info.index == 0 ? std::string("C") : std::string("German"); });

TEST(ArchiveTool, StatsAndCheckOfTheSample) {
  TempFolder folder;
  const std::string archive = folder.Path("a.sqlite");
  // Imports the sample log under a station name, which the stats line for the source then shows.
  ASSERT_EQ(RunTool(kTool, {"--archive", archive, "import", "--station", "DL0ABC", TAVIN1_SAMPLE_LOG}).exitCode, 0);
  const ToolRun stats = RunTool(kTool, {"--archive", archive, "stats"});
  EXPECT_EQ(stats.exitCode, 0);
  // The exact stats text: the archive path, the counts, the first and last times in UTC, and one
  // indented line per source.
  EXPECT_EQ(stats.out, "archive: " + archive +
                           "\nframes: 300\nframes without a receive time: 0\npasses: 8\n"
                           "first received: 2018-03-05 15:10:56 UTC\nlast received: 2018-03-06 04:15:51 UTC\n"
                           "sources: 1\n  log " + std::string(TAVIN1_SAMPLE_LOG) + ", station DL0ABC: 300 frames\n");
  const ToolRun check = RunTool(kTool, {"--archive", archive, "check"});
  EXPECT_EQ(check.exitCode, 0);
  EXPECT_EQ(check.out, archive + ": no damage found\n");
}

TEST(ArchiveTool, BadUsageAndRefusals) {
  TempFolder folder;
  const std::string archive = folder.Path("a.sqlite");
  ASSERT_EQ(RunTool(kTool, {"--archive", archive, "import", TAVIN1_SAMPLE_LOG}).exitCode, 0);
  const std::string other = folder.Path("notes.txt");
  testing::WriteText(other, "hello\n");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::string err;
  };
  // Usage errors exit with 2 and failures while running exit with 1, each with a single line on
  // stderr.
  const std::vector<Case> cases = {
      {"NoCommand", {"--archive", archive}, 2, "tavin1-archive: no command given; try 'tavin1-archive --help'\n"},
      {"UnknownCommand", {"--archive", archive, "frobnicate"}, 2,
       "tavin1-archive: unknown command 'frobnicate'; try 'tavin1-archive --help'\n"},
      {"ImportNothing", {"--archive", archive, "import"}, 2,
       "tavin1-archive: no log given; try 'tavin1-archive --help'\n"},
      {"BadDate", {"--archive", archive, "export", "--from", "March"}, 2,
       "tavin1-archive: 'March' is not a date (YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS); try 'tavin1-archive --help'\n"},
      {"ExportOverArchive", {"--archive", archive, "export", "-o", archive}, 2,
       "tavin1-archive: -o " + archive + " is the archive itself; choose another output file\n"},
      {"ExportOverItsJournal", {"--archive", archive, "export", "-o", archive + "-wal"}, 2,
       "tavin1-archive: -o " + archive + "-wal is the archive itself; choose another output file\n"},
      {"MissingLog", {"--archive", archive, "import", folder.Path("missing.kss")}, 1,
       "tavin1-archive: " + folder.Path("missing.kss") + ": No such file or directory\n"},
      {"NoArchiveToExport", {"--archive", folder.Path("typo.sqlite"), "export"}, 1,
       "tavin1-archive: there is no archive at " + folder.Path("typo.sqlite") + "\n"},
      {"ForeignArchive", {"--archive", other, "stats"}, 1,
       "tavin1-archive: " + other + " is not an archive of the Tavin-1 Telemetry Decoder; it was left as it is\n"},
  };
  const std::string archiveBefore = ReadFileBytes(archive);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun run = RunTool(kTool, c.args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.err, c.err);
  }
  // The foreign file must stay as it was after the stats attempt.
  EXPECT_EQ(ReadFileBytes(other), "hello\n");
  // Exporting from a path that does not exist must not create an archive there.
  EXPECT_FALSE(std::filesystem::exists(folder.Path("typo.sqlite")));
  // check reports a foreign file on stdout and exits with 1.
  const ToolRun check = RunTool(kTool, {"--archive", other, "check"});
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_EQ(check.out, other + " is not an archive of the Tavin-1 Telemetry Decoder; it was left as it is\n");
}

// A child process that runs while the test goes on.
class Child {
 public:
  // Starts the program named in args[0] with args as argv and environ as its environment. stdout
  // and stderr both go to outPath.
  explicit Child(const std::vector<std::string>& args, const std::string& outPath) {
    std::vector<char*> argv;
    // The pointers point into args. posix_spawn copies them, so they only need to last until the
    // call returns.
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdout truncates the file.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // stderr opens the same file in append mode, so its writes land at the current end and do not
    // overwrite stdout.
    posix_spawn_file_actions_addopen(&actions, 2, outPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // A failed spawn leaves pid_ at -1, so Running returns false and the destructor does nothing.
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  // A child still running when the object goes out of scope is killed and reaped, so no process
  // outlives the test.
  ~Child() {
    if (pid_ > 0 && !Exited()) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
  }
  bool Running() { return pid_ > 0 && !Exited(); }
  // Reaps the child once and caches its status. It returns the exit code, or 128 plus the signal
  // number: SIGKILL (9) gives 137.
  int Wait() {
    if (status_ < 0) {
      int status = 0;
      ::waitpid(pid_, &status, 0);
      status_ = status;
    }
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
  }
  // Kills the child and waits for it, so that after return it has stopped writing to the archive.
  void Kill() {
    ::kill(pid_, SIGKILL);
    Wait();
  }

 private:
  // A non-blocking waitpid that records the status once the child has ended. A cached status
  // answers without asking again.
  bool Exited() {
    if (status_ >= 0) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
    return status_ >= 0;
  }
  pid_t pid_ = -1;
  // -1 until the child has been reaped.
  int status_ = -1;
};

// Sums the count column of blocks, read over a separate connection. coalesce turns an empty table
// into 0 instead of NULL.
std::int64_t FramesIn(const std::string& archive) {
  return testing::QueryInt(archive, "SELECT coalesce(sum(count), 0) FROM blocks");
}

TEST(ArchiveTool, KilledImportLeavesWholeBatchesAndCanBeRunAgain) {
  TempFolder folder;
  // Five batches, so a kill after the first commit still leaves work undone.
  const int frames = 5 * static_cast<int>(kImportBatchFrames);
  const std::string log = GenerateLog(folder, "large.kss", frames, 3, 1600000000);
  const std::string archive = folder.Path("a.sqlite");
  {
    Child import({kTool, "--archive", archive, "import", log}, folder.Path("import.out"));
    // Wait for the first committed batch, then kill it in the middle of the rest.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    // Polls every 10 ms until some frames appear, the child ends, or three minutes pass.
    while (import.Running() && FramesIn(archive) <= 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // An import that finished before any frames were seen cannot show a partial state, so the test
    // stops there.
    ASSERT_TRUE(import.Running()) << "the import ended before it could be killed";
    import.Kill();
  }
  const std::int64_t kept = FramesIn(archive);
  EXPECT_GT(kept, 0);
  EXPECT_LT(kept, frames);
  // A multiple of the batch size shows that no partially written batch survived the kill.
  EXPECT_EQ(kept % static_cast<std::int64_t>(kImportBatchFrames), 0) << "only whole batches are kept";

  const ToolRun check = RunTool(kTool, {"--archive", archive, "check"});
  EXPECT_EQ(check.exitCode, 0) << check.out;
  EXPECT_EQ(check.out, archive + ": no damage found\n");
  const ToolRun again = RunTool(kTool, {"--archive", archive, "import", log});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  // Running again finds the kept frames already stored and adds only the rest.
  EXPECT_EQ(again.out, log + ": " + std::to_string(frames) + " telemetry frames, " + std::to_string(frames - kept) +
                           " new to the archive, " + std::to_string(kept) + " already in it\n");
  EXPECT_EQ(FramesIn(archive), frames);
}

TEST(ArchiveTool, ImportWhileAnotherConnectionReadsAndWrites) {
  TempFolder folder;
  // Three batches keep the child busy long enough for several rounds of the loop below.
  const int frames = 3 * static_cast<int>(kImportBatchFrames);
  const std::string log = GenerateLog(folder, "large.kss", frames, 4, 1600000000);
  const std::string archivePath = folder.Path("a.sqlite");
  Archive::Opened opened = Archive::Open(archivePath);
  ASSERT_TRUE(opened.archive) << opened.error;
  Archive& archive = *opened.archive;
  ArchiveHistory history(archive);

  Child import({kTool, "--archive", archivePath, "import", log}, folder.Path("import.out"));
  std::uint32_t live = 0;
  int rounds = 0;
  // At least three rounds run even if the child finishes early, and the loop goes on for as long
  // as the child runs.
  while (import.Running() || rounds < 3) {
    ++rounds;
    IncomingFrame frame;
    // Live frames are numbered from 900000 and dated from 1500000000. The final count expects
    // every one of them to be new next to the generated log.
    const TelemetryFrameBuilder builder = testing::FrameNumber(900000 + live);
    std::copy(builder.Array().begin(), builder.Array().end(), frame.bytes.begin());
    frame.received = 1500000000 + live;
    frame.receiveText = FormatUtc(*frame.received);
    frame.position = ++live;
    // Each round writes, reads stats and queries history through this connection while the child
    // writes through its own.
    ASSERT_TRUE(archive.Add({SourceKind::Live, "", ""}, std::span(&frame, 1))) << archive.Error();
    ASSERT_TRUE(archive.Stats()) << archive.Error();
    std::vector<ChannelColumns> columns;
    // One column-query channel over a range wide enough to cover every stored time.
    ASSERT_TRUE(history.Columns(std::vector{0}, 0, 4000000000, 100, columns)) << archive.Error();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(import.Wait(), 0) << ReadFileBytes(folder.Path("import.out"));
  // Every imported frame and every live frame is stored, each once.
  EXPECT_EQ(archive.Stats()->frames, static_cast<std::uint64_t>(frames) + live);
}

}  // namespace
}  // namespace tavin1
