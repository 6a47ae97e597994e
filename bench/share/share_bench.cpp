// Sharing: 10,000 queued frames drained to a loopback telemetry server that
// answers at once, the path the window and tavin1-share take (queue file,
// sender, Qt Network, one outcome transaction per batch). Queuing the frames
// (one synced transaction) is measured apart. The floor is 500 frames/s.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "share/share_sender.h"
#include "share/sids_form.h"
#include "tools/sids_stub/sids_test_server.h"

namespace {

using namespace tavin1;

// Frames in each run; both benchmarks report their rate as this count times the iterations run.
constexpr int kFrames = 10'000;
// The slowest of the drain runs must reach this rate, or the drain benchmark ends with an error.
constexpr double kFloorFramesPerSecond = 500;

// Every frame is 148 bytes, and byte b holds i shifted right by 8 × (b % 3). For i = 258 that
// gives the bytes 2, 1, 0 repeated, so frames differ for every i here. Each frame also carries its
// form body for the given server.
std::vector<ShareQueue::NewFrame> Frames(const std::string& server) {
  const StationSettings station{"DL1ABC-2", 50.12, 8.25, "99999"};
  std::vector<ShareQueue::NewFrame> frames;
  for (int i = 0; i < kFrames; ++i) {
    std::vector<std::uint8_t> frame(148);
    for (std::size_t b = 0; b < frame.size(); ++b) frame[b] = static_cast<std::uint8_t>(i >> (8 * (b % 3)));
    // Receive times are one second apart from a fixed day, so no two frames share a time.
    const UtcTime time = UtcTime(std::chrono::sys_days(std::chrono::year(2026) / 12 / 13) + std::chrono::seconds(i));
    frames.push_back({server, frame, SidsFormBody(station, frame, time)});
  }
  return frames;
}

// An empty queue in a folder of its own, removed afterwards.
class FreshQueue {
 public:
  FreshQueue() {
    // The process id in the name keeps concurrent runs out of each other's folders.
    folder_ = std::filesystem::temp_directory_path() / ("tavin1-share-bench-" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process id left behind.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    std::string error;
    // The error text is dropped. A failed open leaves queue_ empty, and then Fill returns false,
    // so Queue() may only be used after Fill succeeded.
    queue_ = ShareQueue::Open((folder_ / "queue.sqlite").string(), error);
  }
  ~FreshQueue() {
    // The queue is released before its folder is removed.
    queue_.reset();
    std::filesystem::remove_all(folder_);
  }
  // False when the queue could not be made or written.
  bool Fill(const std::vector<ShareQueue::NewFrame>& frames) {
    std::vector<ShareQueue::Enqueued> found;
    return queue_ && queue_->Enqueue(frames, 0, found);
  }
  ShareQueue& Queue() { return *queue_; }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<ShareQueue> queue_;
};

// Only the single Enqueue is timed. Making and removing the folder and queue happen with timing
// paused.
void BM_QueueFrames(benchmark::State& state) {
  const std::vector<ShareQueue::NewFrame> frames = Frames("http://127.0.0.1:9/api/telemetry/");
  for (auto _ : state) {
    state.PauseTiming();
    {
      FreshQueue queue;
      state.ResumeTiming();
      if (!queue.Fill(frames)) state.SkipWithError("queue not written");
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  state.counters["frames_per_second"] =
      benchmark::Counter(static_cast<double>(kFrames) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_QueueFrames)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The queue is filled untimed. The timed part runs from Wake until Drained quits the event loop,
// which carries the network traffic.
void BM_DrainQueueToLoopbackServer(benchmark::State& state) {
  testing::SidsTestServer server;
  const std::string url = NormalizedServerUrl(server.Url().toStdString());
  const std::vector<ShareQueue::NewFrame> frames = Frames(url);
  // Keeps the lowest rate over all runs, despite starting high.
  double slowest = 1e9;
  for (auto _ : state) {
    state.PauseTiming();
    {
      FreshQueue queue;
      if (!queue.Fill(frames)) {
        state.SkipWithError("queue not written");
        // With no frames queued there is nothing to drain, so the loop stops.
        break;
      }
      ShareSender sender(queue.Queue(), {{url, ""}}, ShareSenderOptions{});
      QEventLoop loop;
      QObject::connect(&sender, &ShareSender::Drained, &loop, &QEventLoop::quit);
      const auto start = std::chrono::steady_clock::now();
      state.ResumeTiming();
      sender.Wake();
      loop.exec();
      state.PauseTiming();
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      // For example, 10,000 frames drained in 4 s give 2,500 frames/s.
      slowest = std::min(slowest, kFrames / seconds);
      // A run only counts if every frame reached the delivered state.
      if (queue.Queue().Count(ShareQueue::State::Delivered) != kFrames) {
        state.SkipWithError("not every frame delivered");
      }
    }
    state.ResumeTiming();
  }
  state.counters["frames_per_second"] =
      benchmark::Counter(static_cast<double>(kFrames) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["slowest_run_frames_per_second"] = slowest;
  state.counters["floor_frames_per_second"] = kFloorFramesPerSecond;
  if (slowest < kFloorFramesPerSecond) state.SkipWithError("below the floor of 500 frames/s");
}
BENCHMARK(BM_DrainQueueToLoopbackServer)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Must exist before the event loops, the sender and the test server run.
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
