// The station archive against what the user waits for elsewhere, in one run
// so the ratios hold whatever the machine's load:
// - importing a log of a million telemetry frames, against tavin1-csv's
//   pipeline turning the same log into CSV (written to nowhere), and the
//   archive's size per frame;
// - the history of one channel over that million: the first query (read
//   from the file), then zooms and pans (from what the first one read).
// The log is generated into the temp folder once.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_history.h"
#include "archive/archive_import.h"
#include "bench/generated_log.h"
#include "export/csv_batch.h"
#include "tools/log_generator.h"

namespace {

constexpr std::uint64_t kFrames = 1'000'000;
constexpr int kColumns = 1600;  // a wide window's plot
constexpr int kChannel = 25;    // board temperature, a scaled double

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// CPU time of all the process's threads: on a machine shared with other
// work the wall times stretch with the load, the CPU times much less.
double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

class BenchFiles {
 public:
  BenchFiles() : folder_("tavin1-archive-bench", kFrames), archive_(folder_.Path("archive.sqlite")) {}

  const std::string& Log() const { return folder_.Log(); }
  const std::string& ArchivePath() const { return archive_; }

  void RemoveArchive() const {
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(archive_ + suffix);
  }

 private:
  tavin1::GeneratedLogFolder folder_;
  std::string archive_;
};

const BenchFiles& Files() {
  static const BenchFiles files;
  return files;
}

class DiscardWriter final : public tavin1::CsvBlockWriter {
 public:
  bool WriteBlock(std::string_view) override { return true; }
};

// tavin1-csv's run on the log, then the import of the same log into a new
// archive; the reported time is the import's.
void BM_ImportAgainstCsv(benchmark::State& state) {
  const BenchFiles& files = Files();
  const std::vector<std::string> logs{files.Log()};
  for (auto _ : state) {
    const Clock::time_point csvStart = Clock::now();
    const double csvCpuStart = CpuSeconds();
    DiscardWriter discard;
    const tavin1::CsvBatchResult csv = tavin1::WriteLogsAsCsv(logs, {}, discard);
    const double csvSeconds = Seconds(Clock::now() - csvStart);
    const double csvCpu = CpuSeconds() - csvCpuStart;

    files.RemoveArchive();
    const Clock::time_point importStart = Clock::now();
    const double importCpuStart = CpuSeconds();
    tavin1::Archive::Opened opened = tavin1::Archive::Open(files.ArchivePath());
    if (!opened.archive) {
      state.SkipWithError(opened.error.c_str());
      return;
    }
    const tavin1::LogImportResult import = tavin1::ImportLogs(*opened.archive, logs);
    opened.archive.reset();  // the last checkpoint belongs to the import
    const double importSeconds = Seconds(Clock::now() - importStart);
    const double importCpu = CpuSeconds() - importCpuStart;
    if (import.archiveFailed || import.logs[0].added.added != kFrames || csv.frames != kFrames) {
      state.SkipWithError("the import or the CSV did not take every frame");
      return;
    }
    state.SetIterationTime(importSeconds);
    state.counters["csv_s"] = csvSeconds;
    state.counters["import_s"] = importSeconds;
    state.counters["import_per_csv_speed"] = csvSeconds / importSeconds;  // at least 1/3 wanted
    state.counters["csv_cpu_s"] = csvCpu;
    state.counters["import_cpu_s"] = importCpu;
    state.counters["bytes_per_frame"] =
        static_cast<double>(std::filesystem::file_size(files.ArchivePath())) / static_cast<double>(kFrames);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFrames));
}
BENCHMARK(BM_ImportAgainstCsv)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The first query over all the frames, then a sequence of zooms and pans as
// a user makes them: halving the range towards the middle, panning by a
// third, and zooming out again to the whole.
// TAVIN1_BENCH_ARCHIVE names an archive to query instead of the one
// BM_ImportAgainstCsv makes (run with --benchmark_filter=BM_History).
void BM_History(benchmark::State& state) {
  const char* given = std::getenv("TAVIN1_BENCH_ARCHIVE");
  const std::string path = given != nullptr ? std::string(given) : Files().ArchivePath();
  if (!std::filesystem::exists(path)) {
    state.SkipWithError("BM_ImportAgainstCsv makes the archive");
    return;
  }
  tavin1::Archive::Opened opened = tavin1::Archive::Open(path, tavin1::Archive::Access::ReadOnly);
  if (!opened.archive) {
    state.SkipWithError(opened.error.c_str());
    return;
  }
  const std::vector<int> channels{kChannel};
  std::vector<tavin1::ChannelColumns> columns;
  for (auto _ : state) {
    tavin1::ArchiveHistory history(*opened.archive);
    const Clock::time_point firstStart = Clock::now();
    const double firstCpuStart = CpuSeconds();
    const auto extent = history.Extent();
    if (!extent || !history.Columns(channels, extent->first, extent->second + 1, kColumns, columns)) {
      state.SkipWithError("no history");
      return;
    }
    const double first = Seconds(Clock::now() - firstStart);
    const double firstCpu = CpuSeconds() - firstCpuStart;

    std::int64_t from = extent->first;
    std::int64_t to = extent->second + 1;
    double worst = 0;
    double total = 0;
    int steps = 0;
    auto step = [&](std::int64_t a, std::int64_t b) {
      const Clock::time_point start = Clock::now();
      history.Columns(channels, a, b, kColumns, columns);
      const double seconds = Seconds(Clock::now() - start);
      worst = std::max(worst, seconds);
      total += seconds;
      ++steps;
    };
    for (int zoom = 0; zoom < 8; ++zoom) {
      const std::int64_t quarter = (to - from) / 4;
      from += quarter;
      to -= quarter;
      step(from, to);
      const std::int64_t third = (to - from) / 3;
      step(from + third, to + third);
      step(from - third, to - third);
    }
    step(extent->first, extent->second + 1);
    state.SetIterationTime(first);
    state.counters["first_ms"] = first * 1000;           // under 300 wanted
    state.counters["first_cpu_ms"] = firstCpu * 1000;    // both threads
    state.counters["zoom_pan_worst_ms"] = worst * 1000;  // under 30 wanted
    state.counters["zoom_pan_mean_ms"] = total * 1000 / steps;
    benchmark::DoNotOptimize(columns);
  }
}
BENCHMARK(BM_History)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
