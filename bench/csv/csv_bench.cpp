// Log file to CSV file, the path of tavin1-csv, beside reading the same log
// as `cat LOG > /dev/null` does. The log (1 million telemetry frames, with
// timestamp records and clutter) is generated into the temp folder once.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/csv_batch.h"
#include "export/atomic_file.h"
#include "tools/log_generator.h"

namespace {

constexpr std::uint64_t kFrames = 1'000'000;

class BenchLog {
 public:
  BenchLog() {
    folder_ = std::filesystem::temp_directory_path() / ("tavin1-csv-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    log_ = (folder_ / "bench.kss").string();
    csv_ = (folder_ / "bench.csv").string();
    tavin1::LogGeneratorOptions options;
    options.telemetryFrames = kFrames;
    std::FILE* out = std::fopen(log_.c_str(), "wb");
    if (out == nullptr || !tavin1::WriteKissLog(options, out) || std::fclose(out) != 0) {
      std::fprintf(stderr, "cannot write %s\n", log_.c_str());
      std::exit(1);
    }
    bytes_ = std::filesystem::file_size(log_);
  }
  ~BenchLog() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

  const std::string& Log() const { return log_; }
  const std::string& Csv() const { return csv_; }
  std::uint64_t Bytes() const { return bytes_; }

 private:
  std::filesystem::path folder_;
  std::string log_;
  std::string csv_;
  std::uint64_t bytes_ = 0;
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

// What tavin1-csv -o does: stream the log, write the CSV atomically.
void BM_LogToCsvFile(benchmark::State& state) {
  const std::vector<std::string> logs{Log().Log()};
  const tavin1::CsvBatchOptions options = Options();
  std::uint64_t frames = 0;
  for (auto _ : state) {
    // Deleting the previous run's 400 MiB is the file system's business, not
    // the conversion's (and slow where the disk is mounted with discard).
    state.PauseTiming();
    std::filesystem::remove(Log().Csv());
    state.ResumeTiming();
    tavin1::AtomicFile file;
    tavin1::AtomicFileBlockWriter writer(file);
    if (!file.Open(Log().Csv())) state.SkipWithError(file.Error().c_str());
    frames = tavin1::WriteLogsAsCsv(logs, options, writer).frames;
    if (!file.Commit()) state.SkipWithError(file.Error().c_str());
  }
  SetCounters(state, frames, std::filesystem::file_size(Log().Csv()));
}

// The same without the file: reading, decoding and formatting alone.
void BM_LogToCsvDiscarded(benchmark::State& state) {
  const std::vector<std::string> logs{Log().Log()};
  const tavin1::CsvBatchOptions options = Options();
  std::uint64_t frames = 0;
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    DiscardWriter writer;
    frames = tavin1::WriteLogsAsCsv(logs, options, writer).frames;
    bytes = writer.bytes;
  }
  SetCounters(state, frames, bytes);
}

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

BENCHMARK(BM_LogToCsvFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LogToCsvDiscarded)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_CatLog)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
