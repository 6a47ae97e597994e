// tavin1-csv reading a KISS stream from standard input, as in
// `socat -u TCP:localhost:8001 - | tavin1-csv -`.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>

#include "ingest/kiss_recorder.h"
#include "run_tool.h"
#include "tools/log_generator.h"

namespace tavin1 {
namespace {

const std::string kTool = TAVIN1_CSV_TOOL;
const std::string kSample = TAVIN1_SAMPLE_LOG;
const std::string kExpectedCsv = TAVIN1_EXPECTED_CSV;

using Bytes = std::vector<std::uint8_t>;

// tavin1-csv with both ends of a pipe in the test's hands.
class PipedTool {
 public:
  explicit PipedTool(std::vector<std::string> args = {"-"}) {
    int in[2];
    int out[2];
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> argv{const_cast<char*>(kTool.c_str())};
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    char lcAll[] = "LC_ALL=C";
    char* envp[] = {lcAll, nullptr};
    EXPECT_EQ(posix_spawn(&pid_, kTool.c_str(), &actions, nullptr, argv.data(), envp), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    toTool_ = in[1];
    fromTool_ = out[0];
  }
  ~PipedTool() {
    CloseInput();
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(fromTool_);
  }

  void Write(const Bytes& bytes) { ASSERT_EQ(::write(toTool_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  void CloseInput() {
    if (toTool_ >= 0) ::close(toTool_);
    toTool_ = -1;
  }

  // Reads until `lines` more complete lines arrived, giving up after a few
  // seconds so a tool that holds its output back fails instead of hanging.
  std::string ReadLines(int lines) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::count(text.begin(), text.end(), '\n') < lines && std::chrono::steady_clock::now() < deadline) {
      pollfd ready{fromTool_, POLLIN, 0};
      if (::poll(&ready, 1, 100) <= 0) continue;
      char chunk[4096];
      const ssize_t n = ::read(fromTool_, chunk, sizeof chunk);
      if (n <= 0) break;
      text.append(chunk, static_cast<std::size_t>(n));
    }
    return text;
  }

  // The exit status; a tool still running after a few seconds is killed.
  int Wait() {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      ::usleep(10000);
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  int toTool_ = -1;
  int fromTool_ = -1;
};

std::vector<std::string> Lines(const std::string& csv) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < csv.size()) {
    const std::size_t end = csv.find('\n', at);
    lines.push_back(csv.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

TEST(CsvFromStandardInput, EachLineLeavesAsSoonAsItsFrameIsComplete) {
  const std::vector<std::string> expected = Lines(testing::ReadFileBytes(kExpectedCsv));
  ASSERT_FALSE(expected.empty());
  const Bytes record = RecordedFrameBytes(NominalTelemetryFrame().Span(),
                                          std::chrono::system_clock::from_time_t(1797131045));

  PipedTool tool;
  EXPECT_EQ(tool.ReadLines(1), expected[0]) << "the header comes before any frame";

  // A frame in one write, then one split in the middle of its bytes: each
  // line must come out while the pipe is still open.
  tool.Write(record);
  const std::string first = tool.ReadLines(1);
  ASSERT_EQ(Lines(first).size(), 1u);
  EXPECT_NE(first.find("2026-12-13 03:04:05"), std::string::npos) << first;

  tool.Write(Bytes(record.begin(), record.begin() + 60));
  tool.Write(Bytes(record.begin() + 60, record.end()));
  EXPECT_EQ(tool.ReadLines(1), first);

  tool.CloseInput();
  EXPECT_EQ(tool.ReadLines(1), "");
  EXPECT_EQ(tool.Wait(), 0);
}

// The receive time field of a CSV line: the text before its first ";".
std::string TimeField(const std::string& line) { return line.substr(0, line.find(';')); }

struct StampCase {
  const char* name;
  std::vector<std::string> args;
  bool stamped;  // frames before the stream's first timestamp record get the time they arrived
};

// A TNC sends frames without timestamp records; with --stamp they get the
// time they arrived, in the recorder's form, and frames after a timestamp
// record of the stream keep that record's time. A log named before the stream
// must not lend its last receive time to the stream's frames either.
TEST(CsvFromStandardInput, StampGivesFramesTheTimeTheyArrived) {
  const StampCase cases[] = {
      {"no stamp", {"-"}, false},
      {"stamp", {"--stamp", "-"}, true},
      {"stamp after a log", {"--stamp", kSample, "-"}, true},
  };
  const TelemetryFrameBuilder nominal = NominalTelemetryFrame();
  const Bytes frame(nominal.Span().begin(), nominal.Span().end());
  Bytes bare;
  AppendFramedKissFrame(bare, frame);
  const Bytes recorded = RecordedFrameBytes(frame, std::chrono::system_clock::from_time_t(1797131045));
  const std::string sampleLastTime = TimeField(Lines(testing::ReadFileBytes(kExpectedCsv)).back());
  for (const StampCase& c : cases) {
    SCOPED_TRACE(c.name);
    PipedTool tool(c.args);
    const int header = c.args.size() == 3 ? 1 + 300 : 1;
    const std::vector<std::string> before = Lines(tool.ReadLines(header));
    ASSERT_EQ(before.size(), static_cast<std::size_t>(header));
    if (header > 1) {
      ASSERT_EQ(TimeField(before.back()), sampleLastTime);
    }

    const std::string earliest = KissReceiveTimeText(std::chrono::system_clock::now());
    tool.Write(bare);
    const std::string first = TimeField(tool.ReadLines(1));
    const std::string latest = KissReceiveTimeText(std::chrono::system_clock::now());
    if (c.stamped) {
      EXPECT_EQ(first.size(), 19u);
      EXPECT_GE(first, earliest);
      EXPECT_LE(first, latest);
    } else {
      EXPECT_EQ(first, "");
    }
    // A timestamp record in the stream wins, for its frame and those after.
    tool.Write(recorded);
    EXPECT_EQ(TimeField(tool.ReadLines(1)), "2026-12-13 03:04:05");
    tool.Write(bare);
    EXPECT_EQ(TimeField(tool.ReadLines(1)), "2026-12-13 03:04:05");
    tool.CloseInput();
    EXPECT_EQ(tool.Wait(), 0);
  }
}

TEST(CsvFromStandardInput, AFileOnStandardInputGivesTheSameCsvAsItsName) {
  const std::string csv = testing::ReadFileBytes(kExpectedCsv);
  // A shell's `tavin1-csv - < LOG`.
  const testing::ToolRun run = testing::RunToolWithInput(kTool, {"-"}, kSample);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, csv);
}

}  // namespace
}  // namespace tavin1
