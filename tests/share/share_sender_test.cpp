// The sender against a real HTTP server on loopback: what each request
// carries, which answers deliver, refuse or retry a frame, and how long it
// waits before trying again.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "share/share_sender.h"
#include "share/sids_form.h"
#include "tools/sids_stub/sids_test_server.h"

namespace tavin1 {
namespace {

using namespace std::chrono;
using testing::SidsTestServer;
using Answer = SidsTestServer::Answer;
using State = ShareQueue::State;

// The fixture opens a new queue in a temporary folder, fills it through Enqueue, and StartSender
// builds a ShareSender over that queue with short retry and timeout options, wakes it and watches
// Drained with a QSignalSpy; WaitUntilDrained runs the Qt event loop until that signal has fired.
// Each waiting outcome the sender reports is captured with its LastError, so tests can check the
// message of every failed try. Each SidsTestServer answers through a callback that sees the
// request index, which lets a test script failures before success. ByName names the parameterized
// cases by their name field.
constexpr auto ByName = [](const auto& info) { return std::string(info.param.name); };

// Latitude 50.12 and longitude 8.25 are sent with five decimals and a hemisphere letter, as
// 50.12000N and 8.25000E.
const StationSettings kStation{"DL1ABC-2", 50.12, 8.25, "99999"};

std::vector<std::uint8_t> TestFrame(std::uint8_t seed) {
  // Byte i is seed + 7i modulo 256, so each seed gives different bytes and the queue does not
  // merge the frames.
  std::vector<std::uint8_t> frame(148);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(seed + i * 7);
  return frame;
}

UtcTime TestTime(int second) {
  // Second 0 gives the timestamp field expected below, with milliseconds and a Z.
  return UtcTime(sys_days(year(2026) / 12 / 13) + hours(5) + minutes(59) + seconds(second));
}

class ShareSenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tavin1-sender-XXXXXX";
    folder_ = ::mkdtemp(pattern);
    std::string error;
    queue_ = ShareQueue::Open(folder_ + "/queue.sqlite", error);
    ASSERT_NE(queue_, nullptr) << error;
    // Short settings keep the tests fast: at most 4 requests in flight, a 1 s timeout, and retries
    // from 200 ms up to 1000 ms.
    options_.maxInFlight = 4;
    options_.transferTimeout = milliseconds(1000);
    options_.firstRetryDelay = milliseconds(200);
    options_.maxRetryDelay = milliseconds(1000);
  }
  void TearDown() override {
    // The sender goes first because it holds a reference to *queue_.
    sender_.reset();
    queue_.reset();
    std::filesystem::remove_all(folder_);
  }

  // Frames are queued at time 0 with seeds firstSeed upward; ids come back in batch order.
  std::vector<std::int64_t> Enqueue(const std::string& server, int frames, int firstSeed = 0) {
    std::vector<ShareQueue::NewFrame> batch;
    for (int i = 0; i < frames; ++i) {
      const auto frame = TestFrame(static_cast<std::uint8_t>(firstSeed + i));
      batch.push_back({server, frame, SidsFormBody(kStation, frame, TestTime(i))});
    }
    std::vector<ShareQueue::Enqueued> found;
    EXPECT_TRUE(queue_->Enqueue(batch, 0, found));
    std::vector<std::int64_t> ids;
    for (const auto& entry : found) ids.push_back(entry.id);
    return ids;
  }

  ShareSender& StartSender(std::vector<ShareServer> servers) {
    sender_ = std::make_unique<ShareSender>(*queue_, std::move(servers), options_);
    QObject::connect(sender_.get(), &ShareSender::FrameFinished, [this](qint64, int state, const QString&) {
      if (state == static_cast<int>(State::Waiting)) errors_.push_back(sender_->LastError().toStdString());
    });
    // The spy is attached before Wake, so a Drained raised by the first round is not missed.
    drained_ = std::make_unique<QSignalSpy>(sender_.get(), &ShareSender::Drained);
    sender_->Wake();
    return *sender_;
  }

  bool WaitUntilDrained(int timeoutMs = 10000) {
    return QTest::qWaitFor([&] { return !drained_->isEmpty(); }, timeoutMs);
  }

  // Enqueue, StartSender and the expected error texts all use this normalized form, so they match
  // each other.
  static std::string Url(const SidsTestServer& server) { return NormalizedServerUrl(server.Url().toStdString()); }

  std::string folder_;
  std::unique_ptr<ShareQueue> queue_;
  ShareSenderOptions options_;
  std::unique_ptr<ShareSender> sender_;
  std::unique_ptr<QSignalSpy> drained_;
  std::vector<std::string> errors_;  // the sender's last error after each failed try
};

TEST_F(ShareSenderTest, EachRequestCarriesEveryFieldAndTheToken) {
  SidsTestServer server;
  Enqueue(Url(server), 1);
  StartSender({{Url(server), "s3cr3t-T0ken"}});
  ASSERT_TRUE(WaitUntilDrained());

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& request = requests[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/api/telemetry/");
  EXPECT_EQ(request.Header("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(request.Header("authorization"), "Token s3cr3t-T0ken");
  EXPECT_EQ(request.Header("user-agent"), "tavin1-decoder/" TAVIN1_VERSION);
  // A vector of pairs, so the order of the form fields is checked as well as their values.
  const std::vector<std::pair<QString, QString>> expected{
      {"noradID", "99999"},
      {"source", "DL1ABC-2"},
      {"timestamp", "2026-12-13T05:59:00.000Z"},
      {"frame", QString::fromStdString(FrameHex(TestFrame(0)))},
      {"locator", "longLat"},
      {"longitude", "8.25000E"},
      {"latitude", "50.12000N"},
      {"version", "tavin1-decoder/" TAVIN1_VERSION}};
  EXPECT_EQ(request.form, expected);
  EXPECT_EQ(queue_->Count(State::Delivered), 1);
  EXPECT_EQ(sender_->DeliveredCount(), 1);
}

TEST_F(ShareSenderTest, NoTokenNoAuthorizationHeader) {
  SidsTestServer server;
  Enqueue(Url(server), 1);
  // An empty token means no Authorization header at all, not an empty one.
  StartSender({{Url(server), ""}});
  ASSERT_TRUE(WaitUntilDrained());
  ASSERT_EQ(server.RequestCount(), 1);
  EXPECT_TRUE(server.Requests()[0].headers.count("authorization") == 0);
}

struct RetryCase {
  const char* name;
  Answer first;
  int leastWaitMs;         // from the failed try to the one that delivers
  const char* errorAfter;  // the sender's last error, after the server's URL; "" to check only that it is set
};

Answer WithHeader(Answer answer, QByteArray name, QByteArray value) {
  answer.headers.emplace_back(std::move(name), std::move(value));
  return answer;
}

// Uses the C locale so day and month names come out in English, n seconds from now.
QByteArray HttpDateInSeconds(int seconds) {
  return QLocale::c()
      .toString(QDateTime::currentDateTimeUtc().addSecs(seconds), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
      .toLatin1();
}

class RetryTest : public ShareSenderTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(RetryTest, KeepsTheFrameAndTriesAgainLater) {
  const Answer first = GetParam().first;
  // Qt itself sends a request again, at once, when the connection is reset
  // before the answer; several resets are needed before the sender sees one.
  const int failures = first.kind == Answer::Kind::Reset ? 6 : 1;
  // The first failures requests get the failure answer and every later one gets 201.
  SidsTestServer server([first, failures](const SidsTestServer::Request&, int index) {
    return index < failures ? first : Answer::Status(201, "Created");
  });
  Enqueue(Url(server), 1);
  StartSender({{Url(server), ""}});
  ASSERT_TRUE(WaitUntilDrained());

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), static_cast<std::size_t>(failures + 1));
  EXPECT_EQ(requests.back().body, requests.front().body);
  // 200 ms is firstRetryDelay; Retry-After 2 allows 1900 ms for rounding; the date case allows
  // 1000 ms for whole-second precision and the time since the header was built; NoAnswer waits out
  // the 1 s timeout.
  EXPECT_GE(duration_cast<milliseconds>(requests.back().at - requests.front().at).count(), GetParam().leastWaitMs);
  EXPECT_EQ(queue_->Count(State::Delivered), 1);
  ASSERT_GE(errors_.size(), 1u);
  // Only a single failure pins the error count, since with resets the sender may see more than
  // one.
  if (failures == 1) {
    EXPECT_EQ(errors_.size(), 1u);
  }
  // An empty errorAfter checks only the server prefix, as the text for a reset is not pinned.
  if (*GetParam().errorAfter == '\0') {
    EXPECT_TRUE(errors_[0].starts_with(Url(server) + ": ")) << errors_[0];
  } else {
    EXPECT_EQ(errors_[0], Url(server) + ": " + GetParam().errorAfter);
  }
  // Delivered again: the error is gone from the status.
  EXPECT_EQ(sender_->LastError(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Answers, RetryTest,
    ::testing::Values(
        RetryCase{"ServerError", Answer::Status(500, "Internal Server Error", "oops"), 200,
                  "HTTP 500 Internal Server Error"},
        RetryCase{"Unavailable", Answer::Status(503, "Service Unavailable"), 200, "HTTP 503 Service Unavailable"},
        RetryCase{"RequestTimeout", Answer::Status(408, "Request Timeout"), 200, "HTTP 408 Request Timeout"},
        RetryCase{"TooManyRequestsRetryAfterSeconds",
                  WithHeader(Answer::Status(429, "Too Many Requests"), "Retry-After", "2"), 1900,
                  "HTTP 429 Too Many Requests"},
        RetryCase{"TooManyRequestsRetryAfterDate",
                  WithHeader(Answer::Status(429, "Too Many Requests"), "Retry-After", HttpDateInSeconds(3)), 1000,
                  "HTTP 429 Too Many Requests"},
        RetryCase{"NoAnswer", Answer::NoAnswer(), 1000, "no answer within 1 s"},
        RetryCase{"ConnectionReset", Answer::ResetConnection(), 200, ""}),
    ByName);

struct RefusalCase {
  const char* name;
  Answer answer;
  const char* kept;
};

class RefusalTest : public ShareSenderTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, RefusedFramesKeepTheAnswerAndAreNotSentAgain) {
  const Answer answer = GetParam().answer;
  SidsTestServer server([answer](const SidsTestServer::Request&, int) { return answer; });
  Enqueue(Url(server), 2);
  StartSender({{Url(server), ""}});
  ASSERT_TRUE(WaitUntilDrained());
  // 300 ms is longer than the 200 ms first retry delay, so a retry would show as a third request.
  QTest::qWait(300);  // longer than a retry would wait
  EXPECT_EQ(server.RequestCount(), 2);
  EXPECT_EQ(queue_->Count(State::Refused), 2);
  const auto refused = queue_->Refused(10);
  ASSERT_EQ(refused.size(), 2u);
  EXPECT_EQ(refused[0].server, Url(server));
  EXPECT_EQ(refused[0].answer, GetParam().kept);
  EXPECT_EQ(sender_->LastError().toStdString(), Url(server) + ": " + GetParam().kept);
}

const std::string kLongAnswer = std::string(250, 'x');
// Worked: 250 x's keep the first 200 and end with "...".
const std::string kLongAnswerKept = "HTTP 400 Bad Request: " + std::string(200, 'x') + "...";

// The kept answer drops the trailing newline, writes control bytes as \r, \n and \x1B, and a 301
// is refused instead of followed.
INSTANTIATE_TEST_SUITE_P(
    Answers, RefusalTest,
    ::testing::Values(
        RefusalCase{"BadRequest", Answer::Status(400, "Bad Request", "{\"frame\": [\"not hex\"]}\n"),
                    "HTTP 400 Bad Request: {\"frame\": [\"not hex\"]}"},
        RefusalCase{"Unauthorized", Answer::Status(401, "Unauthorized", "bad\r\ntoken\x1B[2J"),
                    "HTTP 401 Unauthorized: bad\\r\\ntoken\\x1B[2J"},
        RefusalCase{"LongAnswerShortened", Answer::Status(400, "Bad Request", QByteArray::fromStdString(kLongAnswer)),
                    kLongAnswerKept.c_str()},
        RefusalCase{"RedirectNotFollowed", WithHeader(Answer::Status(301, "Moved Permanently"), "Location", "http://x/"),
                    "HTTP 301 Moved Permanently"}),
    ByName);

// Worked: delays grow 100, 200, then 400 capped to 300; after the fourth failure in a row the
// sender gives up on that server and the frame stays waiting.
TEST_F(ShareSenderTest, WaitsLongerAfterEachFailureUpToTheCapThenABatchLetsGo) {
  options_.firstRetryDelay = milliseconds(100);
  options_.maxRetryDelay = milliseconds(300);
  options_.maxFailuresInARow = 4;
  SidsTestServer server([](const SidsTestServer::Request&, int) { return Answer::Status(500, "Internal Server Error"); });
  Enqueue(Url(server), 1);
  StartSender({{Url(server), ""}});
  ASSERT_TRUE(WaitUntilDrained());

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 4u);
  const int least[] = {100, 200, 300};
  for (int i = 0; i < 3; ++i) {
    EXPECT_GE(duration_cast<milliseconds>(requests[i + 1].at - requests[i].at).count(), least[i]) << i;
  }
  EXPECT_TRUE(sender_->GaveUp(Url(server)));
  EXPECT_EQ(queue_->Count(State::Waiting), 1);
}

// Both servers get frames from seeds 0 to 4, so the bytes are equal but queued apart per server;
// the down server fails its first three requests and later gets all five, for 10 delivered rows.
TEST_F(ShareSenderTest, EveryServerGetsEveryFrameOnItsOwn) {
  SidsTestServer taking;
  SidsTestServer down([](const SidsTestServer::Request&, int index) {
    return index < 3 ? Answer::Status(503, "Service Unavailable") : Answer::Status(201, "Created");
  });
  Enqueue(Url(taking), 5);
  Enqueue(Url(down), 5);
  StartSender({{Url(taking), ""}, {Url(down), ""}});
  ASSERT_TRUE(WaitUntilDrained());

  const auto frameFields = [](const SidsTestServer& server) {
    std::set<QString> frames;
    for (const auto& request : server.Requests()) frames.insert(request.Field("frame"));
    return frames;
  };
  EXPECT_EQ(taking.RequestCount(), 5);
  EXPECT_EQ(frameFields(taking).size(), 5u);
  EXPECT_EQ(frameFields(down), frameFields(taking));
  EXPECT_EQ(queue_->Count(State::Delivered), 10);
}

}  // namespace
}  // namespace tavin1
