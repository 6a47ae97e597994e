// Log file to CSV file, the path of tavin1-csv, beside what moving the same
// bytes costs: copying the CSV it wrote into a new file and syncing it (the
// floor for any writer of that CSV, measured in the same run), and reading
// the log as `cat LOG > /dev/null` does. The one-thread runs read, decode, format and
// write one after the other, as the tool did before its pipeline. The log
// (1 million telemetry frames, with timestamp records and clutter) is
// generated into the temp folder once.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/generated_log.h"
#include "export/csv_batch.h"
#include "export/atomic_file.h"
#include "export/csv_writer.h"
#include "ingest/kiss_log_file.h"
#include "telemetry/frame_decoder.h"
#include "tools/log_generator.h"

namespace {

constexpr std::uint64_t kFrames = 1'000'000;

class BenchLog {
 public:
  BenchLog() : folder_("tavin1-csv-bench", kFrames), csv_(folder_.Path("bench.csv")), copy_(folder_.Path("copy.csv")) {}

  const std::string& Log() const { return folder_.Log(); }
  const std::string& Csv() const { return csv_; }
  const std::string& Copy() const { return copy_; }
  std::uint64_t Bytes() const { return folder_.LogBytes(); }

 private:
  tavin1::GeneratedLogFolder folder_;
  std::string csv_;
  std::string copy_;
};

const BenchLog& Log() {
  static const BenchLog log;
  return log;
}

class DiscardWriter final : public tavin1::CsvBlockWriter {
 public:
  bool WriteBlock(std::string_view block) override {
    benchmark::DoNotOptimize(block.data());
    bytes += block.size();
    return true;
  }
  std::uint64_t bytes = 0;
};

tavin1::CsvBatchOptions Options() {
  // A German locale's decimal comma, as a user would have.
  tavin1::CsvBatchOptions options;
  options.decimalSeparator = ',';
  return options;
}

void SetCounters(benchmark::State& state, std::uint64_t frames, std::uint64_t csvBytes) {
  state.SetItemsProcessed(static_cast<std::int64_t>(frames) * state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(Log().Bytes()) * state.iterations());
  state.counters["csv_MiB"] = static_cast<double>(csvBytes) / (1024.0 * 1024.0);
}

// The tool's path before the pipeline: one thread decodes each frame as the
// reader hands it on, formats its line and writes every 1 MiB.
class OneThreadCsv final : public tavin1::KissFrameHandler {
 public:
  OneThreadCsv(tavin1::CsvBlockWriter& out, char separator) : out_(out), separator_(separator) {
    tavin1::AppendCsvHeader(buffer_, tavin1::CatalogueCaptions());
  }
  void OnTelemetryFrame(const tavin1::KissLogReader& reader) override {
    tavin1::DecodeTelemetryChannels(reader.Frame(), reader.CurrentReceiveTime(), record_);
    tavin1::AppendCsvRecordLine(buffer_, record_, separator_);
    ++frames;
    if (buffer_.size() >= (std::size_t{1} << 20)) Flush();
  }
  bool Flush() {
    const bool ok = out_.WriteBlock(buffer_);
    buffer_.clear();
    return ok;
  }
  std::uint64_t frames = 0;

 private:
  tavin1::CsvBlockWriter& out_;
  char separator_;
  tavin1::TelemetryRecord record_;
  std::string buffer_;
};

// Blocks to the file and nothing else, as before the early writeback.
class PlainFileWriter final : public tavin1::CsvBlockWriter {
 public:
  explicit PlainFileWriter(tavin1::AtomicFile& file) : file_(file) {}
  bool WriteBlock(std::string_view block) override { return file_.Write(block); }

 private:
  tavin1::AtomicFile& file_;
};

std::uint64_t OneThreadLogToCsv(tavin1::CsvBlockWriter& out) {
  OneThreadCsv csv(out, Options().decimalSeparator);
  tavin1::KissLogReader reader(false);
  tavin1::StreamKissLogFile(Log().Log(), reader, csv);
  csv.Flush();
  return csv.frames;
}

// Deleting the previous run's 400 MiB is the file system's business, not the
// conversion's (and slow where the disk is mounted with discard).
void Remove(const std::string& path) { std::filesystem::remove(path); }

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The floor: `cat CSV > COPY && sync COPY` for the CSV just written.
double CopyCsvSeconds() {
  static std::vector<char> chunk(std::size_t{1} << 20);
  const auto start = std::chrono::steady_clock::now();
  const int in = ::open(Log().Csv().c_str(), O_RDONLY | O_CLOEXEC);
  const int out = ::open(Log().Copy().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  bool ok = in >= 0 && out >= 0;
  ssize_t n;
  while (ok && (n = ::read(in, chunk.data(), chunk.size())) > 0) {
    ok = ::write(out, chunk.data(), static_cast<std::size_t>(n)) == n;
  }
  ok = ok && ::fsync(out) == 0;
  if (out >= 0) ::close(out);
  if (in >= 0) ::close(in);
  return ok ? SecondsSince(start) : -1;
}

// What tavin1-csv -o does: stream the log, write the CSV atomically, synced
// to the disk before it replaces the target. After each run, untimed, the
// CSV is copied the way the floor is measured, so the two figures share the
// machine's state however busy it is: copy_ms is their mean, x_copy the
// ratio of the totals.
template <bool kPipeline>
void LogToCsvFile(benchmark::State& state) {
  const std::vector<std::string> logs{Log().Log()};
  const tavin1::CsvBatchOptions options = Options();
  std::uint64_t frames = 0;
  double converting = 0;
  double copying = 0;
  for (auto _ : state) {
    Remove(Log().Csv());
    Remove(Log().Copy());
    const auto start = std::chrono::steady_clock::now();
    tavin1::AtomicFile file;
    if (!file.Open(Log().Csv())) state.SkipWithError(file.Error().c_str());
    if (kPipeline) {
      tavin1::AtomicFileBlockWriter writer(file);
      frames = tavin1::WriteLogsAsCsv(logs, options, writer).frames;
    } else {
      PlainFileWriter writer(file);
      frames = OneThreadLogToCsv(writer);
    }
    if (!file.Commit(/*sync=*/true)) state.SkipWithError(file.Error().c_str());
    const double seconds = SecondsSince(start);
    state.SetIterationTime(seconds);
    converting += seconds;
    const double copy = CopyCsvSeconds();
    if (copy < 0) state.SkipWithError("cannot copy the CSV");
    copying += copy;
  }
  SetCounters(state, frames, std::filesystem::file_size(Log().Csv()));
  state.counters["copy_ms"] = 1000 * copying / static_cast<double>(state.iterations());
  state.counters["x_copy"] = converting / copying;
}

void BM_LogToCsvFile(benchmark::State& state) { LogToCsvFile<true>(state); }
void BM_LogToCsvFileOneThread(benchmark::State& state) { LogToCsvFile<false>(state); }

// The same without the file: reading, decoding and formatting alone.
template <bool kPipeline>
void LogToCsvDiscarded(benchmark::State& state) {
  const std::vector<std::string> logs{Log().Log()};
  const tavin1::CsvBatchOptions options = Options();
  std::uint64_t frames = 0;
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    DiscardWriter writer;
    frames = kPipeline ? tavin1::WriteLogsAsCsv(logs, options, writer).frames : OneThreadLogToCsv(writer);
    bytes = writer.bytes;
  }
  SetCounters(state, frames, bytes);
}

void BM_LogToCsvDiscarded(benchmark::State& state) { LogToCsvDiscarded<true>(state); }
void BM_LogToCsvDiscardedOneThread(benchmark::State& state) { LogToCsvDiscarded<false>(state); }

// cat LOG > /dev/null: 1 MiB reads, each written to /dev/null.
void BM_CatLog(benchmark::State& state) {
  std::vector<char> chunk(std::size_t{1} << 20);
  const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  for (auto _ : state) {
    const int fd = ::open(Log().Log().c_str(), O_RDONLY | O_CLOEXEC);
    ssize_t n;
    while ((n = ::read(fd, chunk.data(), chunk.size())) > 0) {
      if (::write(sink, chunk.data(), static_cast<std::size_t>(n)) != n) state.SkipWithError("write failed");
    }
    ::close(fd);
  }
  ::close(sink);
  SetCounters(state, kFrames, 0);
}

BENCHMARK(BM_LogToCsvFile)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
BENCHMARK(BM_LogToCsvFileOneThread)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
BENCHMARK(BM_LogToCsvDiscarded)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LogToCsvDiscardedOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_CatLog)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
