#include "cli/csv_batch.h"

#include <unistd.h>

#include <algorithm>

#include "export/csv_writer.h"
#include "ingest/kiss_log_file.h"
#include "telemetry/frame_decoder.h"

namespace tavin1 {

bool CsvBatchResult::AllReadable() const {
  return std::all_of(logs.begin(), logs.end(), [](const CsvBatchLogReport& log) { return log.readable; });
}

namespace {

class CsvLineHandler final : public KissFrameHandler {
 public:
  CsvLineHandler(const CsvBatchOptions& options, CsvBlockWriter& out) : options_(options), out_(out) {
    buffer_.reserve(options.blockSize + 4096);
  }

  void OnTelemetryFrame(const KissLogReader& reader) override {
    // After a failed write the rest of the log is only read through, not decoded.
    if (failed_) return;
    DecodeTelemetryChannels(reader.Frame(), reader.CurrentReceiveTime(), record_);
    AppendCsvRecordLine(buffer_, record_, options_.decimalSeparator);
    ++frames_;
    if (options_.flushEachLine || buffer_.size() >= options_.blockSize) Flush();
  }

  std::string& Buffer() { return buffer_; }

  bool Flush() {
    if (!failed_ && !buffer_.empty()) failed_ = !out_.WriteBlock(buffer_);
    buffer_.clear();
    return !failed_;
  }

  bool Failed() const { return failed_; }
  std::uint64_t Frames() const { return frames_; }

 private:
  const CsvBatchOptions& options_;
  CsvBlockWriter& out_;
  TelemetryRecord record_;
  std::string buffer_;
  std::uint64_t frames_ = 0;
  bool failed_ = false;
};

}  // namespace

CsvBatchResult WriteLogsAsCsv(std::span<const std::string> logs, const CsvBatchOptions& options,
                              CsvBlockWriter& out, CsvBatchObserver* observer) {
  CsvBatchResult result;
  CsvLineHandler handler(options, out);
  AppendCsvHeader(handler.Buffer(), CatalogueCaptions());

  // No hex texts: nothing here uploads them, and building one per frame costs.
  KissLogReader reader(false);
  // Whoever reads a live stream sees the header before the first frame.
  if (options.flushEachLine) handler.Flush();
  for (const std::string& path : logs) {
    std::function<void(std::uint64_t)> progress;
    if (observer != nullptr) {
      progress = [&](std::uint64_t bytes) { observer->OnProgress(path, bytes, handler.Frames()); };
    }
    const LogFileResult read = path == kStandardInputLog
                                   ? StreamKissLogDescriptor(STDIN_FILENO, reader, handler, progress)
                                   : StreamKissLogFile(path, reader, handler, progress);
    CsvBatchLogReport report;
    report.path = path;
    report.readable = read.readable;
    report.error = read.error;
    report.bytesRead = read.bytesRead;
    report.counts = read.counts;
    result.logs.push_back(report);
    if (observer != nullptr) observer->OnLogFinished(result.logs.back());
    if (handler.Failed()) break;
  }
  handler.Flush();
  result.frames = handler.Frames();
  result.writeFailed = handler.Failed();
  return result;
}

}  // namespace tavin1
