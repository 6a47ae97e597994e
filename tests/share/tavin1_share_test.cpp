// End-to-end runs of the built tavin1-share against real HTTP servers on
// loopback: what reaches the server for each log frame, what it prints and
// exits with, and that a killed run loses nothing.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ingest/kiss_log_file.h"
#include "ingest/kiss_recorder.h"
#include "share/share_queue.h"
#include "share/share_server.h"
#include "share/sids_form.h"
#include "tests/cli/run_tool.h"
#include "tools/sids_stub/sids_test_server.h"

extern char** environ;

namespace tavin1 {
namespace {

using testing::RunTool;
using testing::SidsTestServer;
using testing::ToolRun;
using Answer = SidsTestServer::Answer;

const std::string kTool = TAVIN1_SHARE_TOOL;
const std::string kSample = TAVIN1_SAMPLE_LOG;
constexpr int kSampleFrames = 300;
// The most requests a run has open at once: the frames a kill may resend.
constexpr int kMostInFlight = 6;

struct LogFrame {
  QString hex;        // bytes 2 to 149
  QString timestamp;  // the log's receive time as UTC
};

// The sample's frames as the reader hands them on.
std::vector<LogFrame> SampleFrames() {
  struct Collector final : KissFrameHandler {
    void OnTelemetryFrame(const KissLogReader& reader) override {
      std::vector<std::uint8_t> frame;
      for (int i = 2; i <= 149; ++i) frame.push_back(reader.Frame()[i]);
      const auto time = LogReceiveTimeAsUtc(reader.CurrentReceiveTime());
      frames.push_back({QString::fromStdString(FrameHex(frame)),
                        time ? QString::fromStdString(SidsTimestamp(*time)) : QString()});
    }
    std::vector<LogFrame> frames;
  } collector;
  KissLogReader reader;
  StreamKissLogFile(kSample, reader, collector);
  return collector.frames;
}

std::multiset<QString> FramesSent(const SidsTestServer& server) {
  std::multiset<QString> frames;
  for (const auto& request : server.Requests()) frames.insert(request.Field("frame"));
  return frames;
}

class Tavin1ShareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tavin1-share-XXXXXX";
    folder_ = ::mkdtemp(pattern);
    // The queue goes where the user's data goes.
    ::setenv("XDG_DATA_HOME", (folder_ + "/data").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(folder_);
  }

  static std::vector<std::string> Args(const std::vector<std::string>& urls, const std::vector<std::string>& logs) {
    std::vector<std::string> args;
    for (const std::string& url : urls) {
      args.push_back("--url");
      args.push_back(url);
    }
    args.insert(args.end(), {"--station", "DL1ABC-2", "--location", "50.12,8.25", "--norad", "99999"});
    args.insert(args.end(), logs.begin(), logs.end());
    return args;
  }

  static std::string Line(const std::string& log, const SidsTestServer& server, int shared, int already, int refused,
                          int waiting) {
    return log + ": " + NormalizedServerUrl(server.Url().toStdString()) + ": " + std::to_string(shared) +
           " shared, " + std::to_string(already) + " already shared, " + std::to_string(refused) + " refused, " +
           std::to_string(waiting) + " left waiting\n";
  }

  std::unique_ptr<ShareQueue> OpenQueue() {
    std::string error;
    auto queue = ShareQueue::Open(folder_ + "/data/tavin1-decoder/share-queue.sqlite", error);
    EXPECT_NE(queue, nullptr) << error;
    return queue;
  }

  std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = folder_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::string folder_;
};

TEST_F(Tavin1ShareTest, EveryLogFrameReachesTheServerWithEveryField) {
  SidsTestServer server;
  std::vector<std::string> args = Args({server.Url().toStdString()}, {kSample});
  args.insert(args.begin(), {"--token-file", WriteFile("token", "T0ken-for-tests\n")});
  const ToolRun run = RunTool(kTool, args);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, Line(kSample, server, kSampleFrames, 0, 0, 0));
  EXPECT_EQ(run.err, "");

  const std::vector<LogFrame> frames = SampleFrames();
  ASSERT_EQ(frames.size(), static_cast<std::size_t>(kSampleFrames));
  std::map<QString, QString> expected;  // frame -> timestamp
  for (const LogFrame& frame : frames) expected[frame.hex] = frame.timestamp;
  ASSERT_EQ(expected.begin()->second.isEmpty(), false);

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), static_cast<std::size_t>(kSampleFrames));
  std::set<QString> seen;
  for (const auto& request : requests) {
    const QString frame = request.Field("frame");
    ASSERT_EQ(expected.count(frame), 1u) << frame.toStdString();
    seen.insert(frame);
    const std::vector<std::pair<QString, QString>> fields{
        {"noradID", "99999"},          {"source", "DL1ABC-2"},        {"timestamp", expected[frame]},
        {"frame", frame},              {"locator", "longLat"},        {"longitude", "8.25000E"},
        {"latitude", "50.12000N"},     {"version", "tavin1-decoder/" TAVIN1_VERSION}};
    EXPECT_EQ(request.form, fields);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.Header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.Header("authorization"), "Token T0ken-for-tests");
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kSampleFrames));
  // The first frame of the sample, as the HEX upload list would hold it.
  EXPECT_EQ(frames[0].timestamp, "2018-03-05T15:10:56.000Z");
  EXPECT_TRUE(frames[0].hex.startsWith("86A2404040406"));
}

TEST_F(Tavin1ShareTest, SharingALogAgainSendsNothingNew) {
  SidsTestServer server;
  ASSERT_EQ(RunTool(kTool, Args({server.Url().toStdString()}, {kSample})).exitCode, 0);
  const ToolRun again = RunTool(kTool, Args({server.Url().toStdString()}, {kSample}));
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(again.out, Line(kSample, server, 0, kSampleFrames, 0, 0));
  EXPECT_EQ(server.RequestCount(), kSampleFrames);
}

TEST_F(Tavin1ShareTest, TwoServersEachGetEveryFrame) {
  SidsTestServer first;
  SidsTestServer second([](const SidsTestServer::Request&, int index) {
    return index % 50 == 0 ? Answer::Status(500, "Internal Server Error") : Answer::Status(201, "Created");
  });
  const ToolRun run = RunTool(kTool, Args({first.Url().toStdString(), second.Url().toStdString()}, {kSample}));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, Line(kSample, first, kSampleFrames, 0, 0, 0) + Line(kSample, second, kSampleFrames, 0, 0, 0));
  const auto firstFrames = FramesSent(first);
  EXPECT_EQ(std::set<QString>(firstFrames.begin(), firstFrames.end()).size(), static_cast<std::size_t>(kSampleFrames));
  const auto secondFrames = FramesSent(second);
  EXPECT_EQ(std::set<QString>(secondFrames.begin(), secondFrames.end()),
            std::set<QString>(firstFrames.begin(), firstFrames.end()));
}

TEST_F(Tavin1ShareTest, RefusedFramesAreListedAndNotSentAgain) {
  // Every hundredth frame is refused, whichever order they come in.
  std::set<QString> refusedFrames;
  const std::vector<LogFrame> frames = SampleFrames();
  for (std::size_t i = 0; i < frames.size(); i += 100) refusedFrames.insert(frames[i].hex);
  SidsTestServer server([refusedFrames](const SidsTestServer::Request& request, int) {
    return refusedFrames.count(request.Field("frame")) != 0
               ? Answer::Status(400, "Bad Request", "{\"frame\": [\"bad\"]}")
               : Answer::Status(201, "Created");
  });
  const ToolRun run = RunTool(kTool, Args({server.Url().toStdString()}, {kSample}));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, Line(kSample, server, kSampleFrames - 3, 0, 3, 0));
  const std::string url = NormalizedServerUrl(server.Url().toStdString());
  EXPECT_EQ(run.err, "tavin1-share: " + url + ": HTTP 400 Bad Request: {\"frame\": [\"bad\"]}\n");
  EXPECT_EQ(OpenQueue()->Refused(10).size(), 3u);

  const ToolRun again = RunTool(kTool, Args({server.Url().toStdString()}, {kSample}));
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_EQ(again.out, Line(kSample, server, 0, kSampleFrames - 3, 3, 0));
  EXPECT_EQ(server.RequestCount(), kSampleFrames);
}

TEST_F(Tavin1ShareTest, AServerThatStaysDownKeepsTheFramesForTheNextRun) {
  SidsTestServer server([](const SidsTestServer::Request&, int) { return Answer::Status(503, "Service Unavailable"); });
  const std::string url = NormalizedServerUrl(server.Url().toStdString());
  const ToolRun run = RunTool(kTool, Args({server.Url().toStdString()}, {kSample}));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, Line(kSample, server, 0, 0, 0, kSampleFrames));
  EXPECT_EQ(run.err, "tavin1-share: " + url + " did not take the frames (" + url +
                         ": HTTP 503 Service Unavailable); 300 frames wait in the queue for the next run\n");
  // Four tries in a row failed; the first went out with a few more frames,
  // the later ones one frame each.
  const int tries = server.RequestCount();
  EXPECT_GE(tries, 4);
  EXPECT_LE(tries, 3 + kMostInFlight);

  server.SetScript([](const SidsTestServer::Request&, int) { return Answer::Status(201, "Created"); });
  const ToolRun later = RunTool(kTool, Args({server.Url().toStdString()}, {kSample}));
  EXPECT_EQ(later.exitCode, 0) << later.err;
  EXPECT_EQ(later.out, Line(kSample, server, kSampleFrames, 0, 0, 0));
}

TEST_F(Tavin1ShareTest, AKilledRunLosesNoFrameAndResendsOnlyThoseInFlight) {
  constexpr int kAnswered = 60;
  SidsTestServer server([](const SidsTestServer::Request&, int index) {
    return index < kAnswered ? Answer::Status(201, "Created") : Answer::NoAnswer();
  });
  const std::vector<std::string> args = Args({server.Url().toStdString()}, {kSample});
  std::vector<char*> argv{const_cast<char*>(kTool.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, kTool.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // Answered frames, then a full set of requests left hanging.
  const bool busy = server.WaitForRequests(kAnswered + kMostInFlight, 30000);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(busy);
  ASSERT_TRUE(WIFSIGNALED(status));

  {
    auto queue = OpenQueue();
    EXPECT_EQ(queue->Count(ShareQueue::State::Waiting) + queue->Count(ShareQueue::State::Delivered), kSampleFrames);
  }
  server.SetScript([](const SidsTestServer::Request&, int) { return Answer::Status(201, "Created"); });
  const ToolRun restart = RunTool(kTool, args);
  EXPECT_EQ(restart.exitCode, 0) << restart.err;

  const auto sent = FramesSent(server);
  const std::set<QString> distinct(sent.begin(), sent.end());
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kSampleFrames));
  const int resent = server.RequestCount() - kSampleFrames;
  EXPECT_LE(resent, kMostInFlight);
  // The restart counts what the killed run had delivered as already shared.
  EXPECT_NE(restart.out.find(" already shared, 0 refused, 0 left waiting\n"), std::string::npos) << restart.out;
}

TEST_F(Tavin1ShareTest, AFrameWithoutAReceiveTimeIsCountedNotShared) {
  // One frame before any timestamp record, then the sample.
  const std::vector<LogFrame> frames = SampleFrames();
  const QByteArray firstFrame = QByteArray::fromHex(frames[1].hex.toLatin1());
  std::vector<std::uint8_t> log;
  std::vector<std::uint8_t> telemetry{0x00};
  telemetry.insert(telemetry.end(), firstFrame.begin(), firstFrame.end());
  telemetry.back() ^= 0x55;  // not a frame of the sample
  AppendFramedKissFrame(log, telemetry);
  const std::string sample = testing::ReadFileBytes(kSample);
  log.insert(log.end(), sample.begin(), sample.end());
  const std::string path = WriteFile("untimed.kss", std::string(log.begin(), log.end()));

  SidsTestServer server;
  const ToolRun run = RunTool(kTool, Args({server.Url().toStdString()}, {path}));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, Line(path, server, kSampleFrames, 0, 0, 0) + path +
                         ": 1 frame without a receive time, not shared\n");
  EXPECT_EQ(server.RequestCount(), kSampleFrames);
}

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  const char* error;
};

class Tavin1ShareUsageTest : public Tavin1ShareTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(Tavin1ShareUsageTest, RefusesBeforeSendingAnything) {
  std::vector<std::string> args = GetParam().args;
  for (std::string& arg : args) {
    if (arg == "TOKENFILE") arg = WriteFile("token", "abc\n");
  }
  const ToolRun run = RunTool(kTool, args);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "");
  std::string expected = std::string("tavin1-share: ") + GetParam().error + "; try 'tavin1-share --help'\n";
  const std::string tokenPath = folder_ + "/token";
  if (const auto at = expected.find("TOKENFILE"); at != std::string::npos) expected.replace(at, 9, tokenPath);
  EXPECT_EQ(run.err, expected);
  EXPECT_FALSE(std::filesystem::exists(folder_ + "/data/tavin1-decoder/share-queue.sqlite"));
}

const std::vector<std::string> kGood{"--station", "DL1ABC", "--location", "50.12,8.25", "--norad", "99999"};

std::vector<std::string> With(std::vector<std::string> head, std::vector<std::string> tail = kGood) {
  head.insert(head.end(), tail.begin(), tail.end());
  head.push_back(kSample);
  return head;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Tavin1ShareUsageTest,
    ::testing::Values(
        UsageCase{"NoServer", With({}), "no server given (--url)"},
        UsageCase{"NoLog", {"--url", "http://127.0.0.1:9/", "--station", "DL1ABC", "--location", "1,2", "--norad", "1"},
                  "no log given"},
        UsageCase{"BadCallSign",
                  With({"--url", "http://127.0.0.1:9/"},
                       {"--station", "ABC", "--location", "50.12,8.25", "--norad", "99999"}),
                  "The call sign \"ABC\" is not valid: use letters and digits (at least one of each), \"/\" between "
                  "parts and an optional -SSID, e.g. DL1ABC-2."},
        UsageCase{"BadLocation",
                  With({"--url", "http://127.0.0.1:9/"},
                       {"--station", "DL1ABC", "--location", "50.12", "--norad", "99999"}),
                  "The location \"50.12\" is not valid: give latitude and longitude in decimal degrees, north and "
                  "east positive, e.g. 50.12,8.25."},
        UsageCase{"BadNorad",
                  With({"--url", "http://127.0.0.1:9/"},
                       {"--station", "DL1ABC", "--location", "50.12,8.25", "--norad", "x"}),
                  "The catalogue number \"x\" is not valid: give the satellite's NORAD number, digits only, e.g. "
                  "99999."},
        UsageCase{"BadUrl", With({"--url", "file:///etc/passwd"}),
                  "The server address \"file:///etc/passwd\" is not valid: give an http or https URL, e.g. "
                  "https://db.satnogs.org/api/telemetry/."},
        UsageCase{"TokenOverPlainHttp", With({"--token-file", "TOKENFILE", "--url", "http://example.org/sids"}),
                  "A token is sent over https only: \"http://example.org/sids\" is plain http."},
        UsageCase{"OneTokenForTwoServers",
                  With({"--token-file", "TOKENFILE", "--url", "https://a.example/", "--url", "https://b.example/"}),
                  "TOKENFILE: a token without its server; with several --url give lines \"URL TOKEN\""},
        UsageCase{"UnknownOption", With({"--url", "http://127.0.0.1:9/", "--frobnicate"}),
                  "unknown option '--frobnicate'"},
        UsageCase{"MissingValue", {"--url"}, "option '--url' needs a value"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavin1
