// The queue file: a frame is queued once per server, outcomes stick, and a
// file that is not a queue of ours is left alone.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "share/share_queue.h"

namespace tavin1 {
namespace {

using State = ShareQueue::State;
using Found = ShareQueue::Found;

// A fixture that gives each test a new temporary folder and queue path; OpenQueue opens or creates
// the SQLite queue there and fails the test, showing the reported error, when Open returns null.
// Frame derives both the bytes and the body from one seed, so equal seeds give equal bytes for the
// duplicate checks. Tests enqueue batches at one time, record outcomes at a later one, and read
// back through Due, Count, NextTry and Refused, sometimes after closing and reopening the file.
class ShareQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place and returns the pattern; TearDown removes the folder with
    // all it holds.
    char pattern[] = "/tmp/tavin1-queue-XXXXXX";
    folder_ = ::mkdtemp(pattern);
    path_ = folder_ + "/queue.sqlite";
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::unique_ptr<ShareQueue> OpenQueue() {
    std::string error;
    auto queue = ShareQueue::Open(path_, error);
    EXPECT_NE(queue, nullptr) << error;
    return queue;
  }

  static ShareQueue::NewFrame Frame(const std::string& server, std::uint8_t first) {
    return {server, {first, 0x00, 0xC0}, "frame=" + std::to_string(first)};
  }

  std::string folder_;
  std::string path_;
};

TEST_F(ShareQueueTest, SameBytesForTheSameServerAreQueuedOnce) {
  auto queue = OpenQueue();
  std::vector<ShareQueue::Enqueued> found;
  const std::vector<ShareQueue::NewFrame> first{Frame("http://a/", 1), Frame("http://b/", 1), Frame("http://a/", 2)};
  ASSERT_TRUE(queue->Enqueue(first, 1000, found));
  // Three distinct server and byte pairs, so all three are newly queued.
  ASSERT_EQ(found.size(), 3u);
  for (const auto& frame : found) EXPECT_EQ(frame.found, Found::Queued);

  ASSERT_TRUE(queue->Record(std::vector<ShareQueue::Outcome>{{found[0].id, State::Delivered, 0, ""},
                                                              {found[2].id, State::Refused, 0, "HTTP 400 Bad Request"}},
                            2000));
  std::vector<ShareQueue::Enqueued> again;
  // The same batch once more, and once within itself.
  const std::vector<ShareQueue::NewFrame> second{Frame("http://a/", 1), Frame("http://b/", 1), Frame("http://a/", 2),
                                                 Frame("http://a/", 3), Frame("http://a/", 3)};
  // Worked: (a,1) was delivered, (b,1) is still waiting under its old id, (a,2) was refused, (a,3)
  // is new, and its repeat in the same batch finds the row just added, so waiting rows are (b,1)
  // and (a,3).
  ASSERT_TRUE(queue->Enqueue(second, 3000, again));
  ASSERT_EQ(again.size(), 5u);
  EXPECT_EQ(again[0].found, Found::AlreadyDelivered);
  EXPECT_EQ(again[1].found, Found::AlreadyWaiting);
  EXPECT_EQ(again[1].id, found[1].id);
  EXPECT_EQ(again[2].found, Found::AlreadyRefused);
  EXPECT_EQ(again[3].found, Found::Queued);
  EXPECT_EQ(again[4].found, Found::AlreadyWaiting);
  EXPECT_EQ(again[4].id, again[3].id);
  EXPECT_EQ(queue->Count(State::Waiting), 2);
}

TEST_F(ShareQueueTest, WaitingFramesComeDueInOrderAndOutcomesSurviveAReopen) {
  std::vector<ShareQueue::Enqueued> found;
  {
    auto queue = OpenQueue();
    const std::vector<ShareQueue::NewFrame> frames{Frame("http://a/", 1), Frame("http://a/", 2),
                                                   Frame("http://b/", 3)};
    ASSERT_TRUE(queue->Enqueue(frames, 1000, found));
    // Only the frames of the named server come due, at most the limit given, with found[0] first.
    const auto due = queue->Due("http://a/", 1000, 10);
    ASSERT_EQ(due.size(), 2u);
    EXPECT_EQ(due[0].id, found[0].id);
    EXPECT_EQ(due[0].body, "frame=1");
    // A failed try holds the frame until its next try; the server's hold
    // holds the others.
    ASSERT_TRUE(queue->Record(std::vector<ShareQueue::Outcome>{{found[0].id, State::Waiting, 5000, "HTTP 503"}}, 1500));
    ASSERT_TRUE(queue->HoldServer("http://a/", 5000));
    // At 4999 neither frame of a is due: the first by its failed try, the second by the server's
    // hold.
    EXPECT_TRUE(queue->Due("http://a/", 4999, 10).empty());
    EXPECT_EQ(queue->NextTry("http://a/"), 5000);
    ASSERT_TRUE(queue->Record(std::vector<ShareQueue::Outcome>{{found[2].id, State::Refused, 0, "HTTP 401: no"}}, 1600));
  }
  auto queue = OpenQueue();
  const auto due = queue->Due("http://a/", 5000, 10);
  ASSERT_EQ(due.size(), 2u);
  // attempts keeps the failed try recorded before the reopen.
  EXPECT_EQ(due[0].attempts, 1);
  // A refused frame never comes due again.
  EXPECT_TRUE(queue->Due("http://b/", 5000, 10).empty());
  const auto refused = queue->Refused(10);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].server, "http://b/");
  EXPECT_EQ(refused[0].answer, "HTTP 401: no");
  EXPECT_EQ(refused[0].at, 1600);
}

// A valid SQLite file with another schema makes Open return null with this error text.
TEST_F(ShareQueueTest, AnotherSqliteFileIsNotTakenForAQueue) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE notes(text TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  std::string error;
  EXPECT_EQ(ShareQueue::Open(path_, error), nullptr);
  EXPECT_EQ(error, "not a queue of shared frames");
}

}  // namespace
}  // namespace tavin1
