// The history window's chart over a million archived frames, drawn
// offscreen as the window draws it (the model's query and reduction, then
// the painting): the first draw of one channel over the whole span, then
// zooms and pans as a user makes them. The archive is made from a generated
// log once, or TAVIN1_BENCH_ARCHIVE names one.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "app/history_model.h"
#include "archive/archive.h"
#include "archive/archive_import.h"
#include "bench/generated_log.h"
#include "ui/history_chart.h"

namespace {

constexpr std::uint64_t kFrames = 1'000'000;
constexpr int kChannel = 25;  // board temperature, a scaled double
// The chart of a wide history window: a plot 1600 pixels across.
const QSize kChartSize(1600 + 2 * tavin1::HistoryChart::kAxisWidth, 600);

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double CpuMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

void BM_HistoryDraw(benchmark::State& state, const std::string& archive) {
  QImage image(kChartSize, QImage::Format_RGB32);
  for (auto _ : state) {
    // A new model: nothing held from the iteration before.
    tavin1::HistoryModel model(QString::fromStdString(archive), '.');
    if (!model.Open()) {
      state.SkipWithError(model.Error().toStdString().c_str());
      return;
    }
    const std::vector<int> channels{kChannel};
    model.SetChannels(channels);
    tavin1::HistoryChart chart(model);
    auto draw = [&] {
      QPainter painter(&image);
      chart.Paint(painter, kChartSize);
    };

    const Clock::time_point firstStart = Clock::now();
    const double firstCpuStart = CpuMilliseconds();
    if (!model.SetSpan(tavin1::HistorySpan::All)) {
      state.SkipWithError("no history");
      return;
    }
    draw();
    const double first = Milliseconds(Clock::now() - firstStart);
    const double firstCpu = CpuMilliseconds() - firstCpuStart;

    double worst = 0;
    double total = 0;
    int steps = 0;
    auto step = [&](auto change) {
      const Clock::time_point start = Clock::now();
      change();
      draw();
      const double ms = Milliseconds(Clock::now() - start);
      worst = std::max(worst, ms);
      total += ms;
      ++steps;
    };
    // Wheel steps towards the middle, a drag either way after each, and
    // back to the whole span.
    for (int zoom = 0; zoom < 12; ++zoom) {
      step([&] { model.ZoomAt(0.5, 0.5); });
      step([&] { model.PanBy(1.0 / 3); });
      step([&] { model.PanBy(-2.0 / 3); });
    }
    step([&] { model.ShowWholeSpan(); });
    state.SetIterationTime(first / 1000);
    state.counters["first_draw_ms"] = first;  // under 300 wanted
    state.counters["first_draw_cpu_ms"] = firstCpu;
    state.counters["zoom_pan_worst_ms"] = worst;  // under 30 wanted
    state.counters["zoom_pan_mean_ms"] = total / steps;
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::unique_ptr<tavin1::GeneratedLogFolder> folder;
  std::string archive;
  if (const char* given = std::getenv("TAVIN1_BENCH_ARCHIVE")) {
    archive = given;
  } else {
    folder = std::make_unique<tavin1::GeneratedLogFolder>("tavin1-history-bench", kFrames);
    archive = folder->Path("archive.sqlite");
    tavin1::Archive::Opened opened = tavin1::Archive::Open(archive);
    if (!opened.archive) return 1;
    const std::vector<std::string> logs{folder->Log()};
    if (tavin1::ImportLogs(*opened.archive, logs).archiveFailed) return 1;
  }
  benchmark::RegisterBenchmark("BM_HistoryDraw", BM_HistoryDraw, archive)
      ->Iterations(3)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
