#include "cli/csv_batch.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "export/csv_writer.h"
#include "export/export_file.h"
#include "export/export_names.h"
#include "ingest/kiss_log_file.h"
#include "ingest/kiss_recorder.h"
#include "telemetry/frame_decoder.h"
#include "telemetry/value_format.h"

namespace tavin1 {

bool CsvBatchResult::AllReadable() const {
  return std::all_of(logs.begin(), logs.end(), [](const CsvBatchLogReport& log) { return log.readable; });
}

namespace {

constexpr std::size_t kFrameLength = KissLogReader::kTelemetryFrameLength;
constexpr std::size_t kTimeLength = KissLogReader::kReceiveTimeLength;
constexpr std::size_t kLongestLine = kTimeLength + kCsvValuesRoom;

// A telemetry frame as the reader handed it on.
struct CapturedFrame {
  std::array<std::uint8_t, kFrameLength> bytes;  // positions 1 to 149
  std::array<char, kTimeLength> receiveTime;
  bool hasReceiveTime;
};

struct Block {
  enum class State { Free, Filled, Formatting, Formatted };
  State state = State::Free;
  std::vector<CapturedFrame> frames;
  // Lines are written straight into this room; it grows to what the block
  // needs and is never cut back, so lines written later pay nothing for it.
  std::string room;
  std::size_t csvSize = 0;

  std::string_view Csv() const { return {room.data(), csvSize}; }
  char* Reserve(std::size_t bytes) {
    if (room.size() - csvSize < bytes) room.resize(csvSize + bytes);
    return room.data() + csvSize;
  }
};

unsigned WorkerCount(unsigned asked) {
  if (asked == 0) asked = std::thread::hardware_concurrency();
  return std::clamp(asked, 1u, kMaxCsvWorkers);
}

// The blocks go round a ring: the reader fills them in turn, the workers
// format them in the order filled, the writer writes and frees them in the
// same order. A block is touched by one thread at a time, handed over under
// the lock.
class CsvPipeline final : public KissFrameHandler {
 public:
  CsvPipeline(const CsvBatchOptions& options, CsvBlockWriter& out)
      : options_(options),
        out_(out),
        framesPerBlock_(std::max<std::size_t>(1, options.blockSize / kLongestLine)),
        blocks_(2 * WorkerCount(options.workers) + 2) {
    AppendCsvHeader(header_, CatalogueCaptions());
    const unsigned workers = WorkerCount(options.workers);
    threads_.reserve(workers + 1);
    threads_.emplace_back([this] { WriteLoop(); });
    for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { FormatLoop(); });
  }

  ~CsvPipeline() override { Finish(); }
  CsvPipeline(const CsvPipeline&) = delete;
  CsvPipeline& operator=(const CsvPipeline&) = delete;

  void OnTelemetryFrame(const KissLogReader& reader) override {
    // After a failed write the rest of the log is only read through.
    if (failed_.load(std::memory_order_relaxed)) return;
    if (filling_ == nullptr) filling_ = TakeFreeBlock();
    CapturedFrame& frame = filling_->frames.emplace_back();
    std::memcpy(frame.bytes.data(), reader.Frame().bytes.data() + 1, kFrameLength);
    if (stampArrivals_ && reader.Counts().timestampRecords == 0) {
      // In the form the live recorder writes, as if it had recorded the frame.
      const std::string now = KissReceiveTimeText(std::chrono::system_clock::now());
      frame.hasReceiveTime = true;
      std::memcpy(frame.receiveTime.data(), now.data(), kTimeLength);
    } else {
      const std::string& time = reader.CurrentReceiveTime();
      frame.hasReceiveTime = !time.empty();
      if (frame.hasReceiveTime) std::memcpy(frame.receiveTime.data(), time.data(), kTimeLength);
    }
    ++framesRead_;
    if (options_.flushEachLine || filling_->frames.size() == framesPerBlock_) PassOn();
  }

  // Hands on the last block (the header alone when there were no frames) and
  // waits until everything is written.
  void Finish() {
    if (threads_.empty()) return;
    if (filling_ == nullptr && filled_ == 0) filling_ = TakeFreeBlock();
    if (filling_ != nullptr) PassOn();
    {
      const std::lock_guard lock(mutex_);
      closed_ = true;
    }
    formatReady_.notify_all();
    writeReady_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }

  // At the end of a log: its frames are written before the next log is
  // opened (which may wait for a stream), and a failed write is known then.
  void Drain() {
    if (filling_ != nullptr) PassOn();
    std::unique_lock lock(mutex_);
    blockFree_.wait(lock, [&] { return written_ == filled_; });
  }

  // Before any frame: the header goes out at once in a block of its own.
  void PassOnHeader() {
    if (filled_ == 0 && filling_ == nullptr) {
      filling_ = TakeFreeBlock();
      PassOn();
    }
  }

  // For the log about to be read: frames before its first timestamp record
  // get the time they arrived.
  void StampArrivals(bool stamp) { stampArrivals_ = stamp; }

  bool Failed() const { return failed_.load(std::memory_order_relaxed); }
  std::uint64_t FramesRead() const { return framesRead_; }
  std::uint64_t FramesWritten() const { return framesWritten_; }

 private:
  Block& At(std::uint64_t sequence) { return blocks_[sequence % blocks_.size()]; }

  Block* TakeFreeBlock() {
    std::unique_lock lock(mutex_);
    Block& block = At(filled_);
    blockFree_.wait(lock, [&] { return block.state == Block::State::Free; });
    lock.unlock();
    block.frames.clear();
    block.frames.reserve(framesPerBlock_);
    return &block;
  }

  void PassOn() {
    {
      const std::lock_guard lock(mutex_);
      filling_->state = Block::State::Filled;
      ++filled_;
    }
    filling_ = nullptr;
    formatReady_.notify_one();
  }

  void FormatLoop() {
    FrameBuffer frame{};
    TelemetryRecord record;
    std::unique_lock lock(mutex_);
    for (;;) {
      formatReady_.wait(lock, [&] { return formatted_ < filled_ || closed_; });
      if (formatted_ == filled_) return;
      const std::uint64_t sequence = formatted_++;
      Block& block = At(sequence);
      block.state = Block::State::Formatting;
      lock.unlock();

      block.csvSize = 0;
      if (!failed_.load(std::memory_order_relaxed)) Format(block, sequence == 0, frame, record);

      lock.lock();
      block.state = Block::State::Formatted;
      if (sequence == written_) writeReady_.notify_one();
    }
  }

  void Format(Block& block, bool first, FrameBuffer& frame, TelemetryRecord& record) {
    if (first) {
      std::memcpy(block.Reserve(header_.size()), header_.data(), header_.size());
      block.csvSize = header_.size();
    }
    for (const CapturedFrame& captured : block.frames) {
      // The decoder reads no position past 149, so the bytes beyond (stale
      // in the reader's buffer) need not travel with the frame.
      std::memcpy(frame.bytes.data() + 1, captured.bytes.data(), kFrameLength);
      const std::string_view time =
          captured.hasReceiveTime ? std::string_view(captured.receiveTime.data(), kTimeLength) : std::string_view();
      DecodeTelemetryChannels(frame, time, record);
      char* const start = block.Reserve(kLongestLine);
      if (char* end = WriteCsvRecordLine(start, record, options_.decimalSeparator)) {
        block.csvSize += static_cast<std::size_t>(end - start);
      } else {
        std::string line;
        AppendCsvRecordLine(line, record, options_.decimalSeparator);
        std::memcpy(block.Reserve(line.size()), line.data(), line.size());
        block.csvSize += line.size();
      }
    }
  }

  void WriteLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      writeReady_.wait(lock, [&] {
        return (written_ < filled_ && At(written_).state == Block::State::Formatted) || (closed_ && written_ == filled_);
      });
      if (written_ == filled_) return;
      Block& block = At(written_);
      lock.unlock();

      if (!failed_.load(std::memory_order_relaxed)) {
        if (block.csvSize == 0 || out_.WriteBlock(block.Csv())) {
          framesWritten_ += block.frames.size();
        } else {
          failed_.store(true, std::memory_order_relaxed);
        }
      }

      lock.lock();
      block.state = Block::State::Free;
      ++written_;
      blockFree_.notify_one();
    }
  }

  const CsvBatchOptions& options_;
  CsvBlockWriter& out_;
  const std::size_t framesPerBlock_;
  std::string header_;
  std::vector<Block> blocks_;
  std::vector<std::thread> threads_;

  // The reader's thread alone.
  Block* filling_ = nullptr;
  std::uint64_t framesRead_ = 0;
  bool stampArrivals_ = false;
  // The writer's thread alone until Finish has joined it.
  std::uint64_t framesWritten_ = 0;
  std::atomic<bool> failed_{false};

  std::mutex mutex_;
  std::condition_variable blockFree_;
  std::condition_variable formatReady_;
  std::condition_variable writeReady_;
  // Blocks handed on, taken for formatting and written, counted from the
  // first; each block's place in the ring is its number modulo the ring size.
  std::uint64_t filled_ = 0;
  std::uint64_t formatted_ = 0;
  std::uint64_t written_ = 0;
  bool closed_ = false;
};

}  // namespace

CsvBatchResult WriteLogsAsCsv(std::span<const std::string> logs, const CsvBatchOptions& options,
                              CsvBlockWriter& out, CsvBatchObserver* observer) {
  CsvBatchResult result;
  CsvPipeline pipeline(options, out);

  // No hex texts: nothing here uploads them, and building one per frame costs.
  KissLogReader reader(false);
  reader.SetCarry(options.carryIn);
  // Whoever reads a live stream sees the header before the first frame.
  if (options.flushEachLine) pipeline.PassOnHeader();
  for (const std::string& path : logs) {
    std::function<void(std::uint64_t)> progress;
    if (observer != nullptr) {
      progress = [&](std::uint64_t bytes) { observer->OnProgress(path, bytes, pipeline.FramesRead()); };
    }
    pipeline.StampArrivals(options.stampStandardInput && path == kStandardInputLog);
    const LogFileResult read = path == kStandardInputLog
                                   ? StreamKissLogDescriptor(STDIN_FILENO, reader, pipeline, progress)
                                   : StreamKissLogFile(path, reader, pipeline, progress);
    CsvBatchLogReport report;
    report.path = path;
    report.readable = read.readable;
    report.error = read.error;
    report.bytesRead = read.bytesRead;
    report.counts = read.counts;
    result.logs.push_back(report);
    pipeline.Drain();
    if (observer != nullptr) observer->OnLogFinished(result.logs.back());
    if (pipeline.Failed()) break;
  }
  pipeline.Finish();
  result.frames = pipeline.FramesWritten();
  result.writeFailed = pipeline.Failed();
  return result;
}

ExportResult WriteLogsToCsvFile(const std::string& target, std::span<const std::string> logs,
                                const CsvBatchOptions& options) {
  for (const std::string& log : logs) {
    if (NamesSameFile(target, log)) return FailedResult(target, kWouldReplaceLogReason);
  }
  AtomicFile file;
  if (!file.Open(target)) return FailedResult(target, file.Error());
  AtomicFileBlockWriter writer(file);
  const CsvBatchResult result = WriteLogsAsCsv(logs, options, writer);
  if (result.writeFailed) return FailedResult(target, file.Error());
  for (const CsvBatchLogReport& log : result.logs) {
    if (!log.readable) return FailedResult(target, log.path + ": " + log.error);
  }
  // The user may pull the file away right after the status line says so.
  if (!file.Commit(/*sync=*/true)) return FailedResult(target, file.Error());
  return CsvWrittenResult(target, result.frames);
}

}  // namespace tavin1
