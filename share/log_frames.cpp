/*
 * Queues the telemetry frames of log files for sharing. QueueLogFrames streams each log through
 * one KissLogReader into a FrameCollector, which builds the frame bytes and form body for each
 * telemetry frame, adds one batch entry per server and hands full batches to ShareQueue::Enqueue.
 * Each log gets its own LogQueueReport; Begin must run before a log is read and Flush after it, so
 * every batch holds frames of the current log only. A queue failure is sticky and stops the
 * reading of later logs.
 */
#include "share/log_frames.h"

#include "ingest/kiss_log_file.h"

namespace tavin1 {
namespace {

// Counted in batch entries, one per frame and server: with three servers a flush comes after 667
// frames.
constexpr std::size_t kBatchFrames = 2000;

class FrameCollector final : public KissFrameHandler {
 public:
  FrameCollector(const StationSettings& station, std::span<const std::string> servers, ShareQueue& queue,
                 std::int64_t now)
      : station_(station), servers_(servers), queue_(queue), now_(now) {}

  void Begin(LogQueueReport& report) {
    report_ = &report;
    // Creates a zero entry for each server so that it shows in the report even when the log has no
    // telemetry.
    for (const std::string& server : servers_) report.servers[server];
  }

  void OnTelemetryFrame(const KissLogReader& reader) override {
    if (failed_) return;
    ++report_->telemetryFrames;
    const std::optional<UtcTime> received = LogReceiveTimeAsUtc(reader.CurrentReceiveTime());
    if (!received) {
      ++report_->withoutReceiveTime;
      return;
    }
    std::vector<std::uint8_t> frame(KissLogReader::kTelemetryFrameLength - 1);
    // Copies kTelemetryFrameLength - 1 bytes from index 2 of the reader's frame; the body is built
    // once and shared by every server's entry.
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = reader.Frame()[static_cast<int>(i) + 2];
    std::string body = SidsFormBody(station_, frame, *received);
    for (const std::string& server : servers_) batch_.push_back({server, frame, body});
    if (batch_.size() >= kBatchFrames) Flush();
  }

  // False when the queue could not take the frames.
  bool Flush() {
    // An empty batch still reports a failure left by an earlier flush.
    if (failed_ || batch_.empty()) return !failed_;
    std::vector<ShareQueue::Enqueued> found;
    if (!queue_.Enqueue(batch_, now_, found)) {
      failed_ = true;
      return false;
    }
    // Enqueue gives one result per batch entry in the same order, so found[i] belongs to
    // batch_[i].
    for (std::size_t i = 0; i < found.size(); ++i) {
      LogServerCounts& counts = report_->servers[batch_[i].server];
      switch (found[i].found) {
        case ShareQueue::Found::Queued:
          ++counts.queued;
          counts.toSend.push_back(found[i].id);
          break;
        case ShareQueue::Found::AlreadyWaiting:
          ++counts.alreadyWaiting;
          counts.toSend.push_back(found[i].id);
          break;
        case ShareQueue::Found::AlreadyDelivered:
          ++counts.alreadyDelivered;
          break;
        case ShareQueue::Found::AlreadyRefused:
          ++counts.alreadyRefused;
          break;
      }
    }
    batch_.clear();
    return true;
  }

  bool Failed() const { return failed_; }

 private:
  const StationSettings& station_;
  std::span<const std::string> servers_;
  ShareQueue& queue_;
  std::int64_t now_;
  LogQueueReport* report_ = nullptr;
  std::vector<ShareQueue::NewFrame> batch_;
  bool failed_ = false;
};

}  // namespace

LogQueueResult QueueLogFrames(std::span<const std::string> logs, const StationSettings& station,
                              std::span<const std::string> servers, ShareQueue& queue, std::int64_t now) {
  LogQueueResult result;
  KissLogReader reader(false);
  FrameCollector collector(station, servers, queue, now);
  for (const std::string& path : logs) {
    LogQueueReport& report = result.logs.emplace_back();
    report.path = path;
    collector.Begin(report);
    const LogFileResult read = StreamKissLogFile(path, reader, collector);
    report.readable = read.readable;
    report.error = read.error;
    // Also catches a failed flush made while reading, because failed_ stays set.
    if (!collector.Flush()) {
      result.queueFailed = true;
      result.queueError = queue.Error();
      break;
    }
  }
  return result;
}

}  // namespace tavin1
