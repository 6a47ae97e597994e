// Each iteration is one user action on a window holding 1000 frames,
// followed by the events it posts (layout and painting included), so the
// figure is what the user waits for.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QRadioButton>
#include <QScrollBar>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolTip>
#include <QWheelEvent>

#include "tools/log_generator.h"
#include "ui/main_window.h"
#include "locale/regional_settings.h"
#include "ui/object_names.h"
#include "app/channel_chart_model.h"
#include "ui/qt_charts_channel_chart.h"

namespace {

constexpr int kFrames = 1000;

QString WriteFullLog(const QTemporaryDir& dir) {
  tavin1::LogGeneratorOptions options;
  options.telemetryFrames = kFrames;
  options.seed = 7;
  const std::vector<std::uint8_t> log = tavin1::GenerateKissLog(options);
  const QString path = dir.filePath(QStringLiteral("full.kss"));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write(reinterpret_cast<const char*>(log.data()), static_cast<qint64>(log.size()));
  return path;
}

void ChannelClick(benchmark::State& state, tavin1::MainWindow& window) {
  QRadioButton* channels[] = {window.findChild<QRadioButton*>(tavin1::object_names::ChannelOption(25)),
                              window.findChild<QRadioButton*>(tavin1::object_names::ChannelOption(32))};
  int next = 0;
  for (auto _ : state) {
    channels[next]->click();
    QCoreApplication::processEvents();
    next ^= 1;
  }
}

void BarsToggle(benchmark::State& state, tavin1::MainWindow& window) {
  auto* bars = window.findChild<QCheckBox*>(tavin1::object_names::kBarsToggle);
  for (auto _ : state) {
    bars->click();
    QCoreApplication::processEvents();
  }
}

void ScrollStep(benchmark::State& state, tavin1::MainWindow& window) {
  auto* scroll = window.findChild<QScrollBar*>(tavin1::object_names::kFrameScrollBar);
  for (auto _ : state) {
    scroll->setValue(scroll->value() % kFrames + 1);
    QCoreApplication::processEvents();
  }
}

// One notch of the wheel over the middle of the chart, in and out by turns:
// the chart shows 500 rows, then all 1000 again.
void ChartZoom(benchmark::State& state, tavin1::MainWindow& window) {
  tavin1::QtChartsChannelChart& chart = window.Chart();
  QWidget* viewport = chart.viewport();
  window.ChartModel().ZoomOut();  // an earlier run may have ended on the closer look
  const QPoint middle = chart.RowPosition(kFrames / 2);
  int delta = 120;
  for (auto _ : state) {
    QWheelEvent wheel(middle, viewport->mapToGlobal(middle), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    QCoreApplication::processEvents();
    delta = -delta;
  }
  // A pixel may put the pointer on the neighbouring row.
  const int first = chart.FirstRowShown();
  if (first != 0 && std::abs(first - kFrames / 4) > 1) state.SkipWithError("no zoom");
  window.ChartModel().ZoomOut();
}

// The mouse moved from one row to another: the row's tool tip comes up.
void ChartHover(benchmark::State& state, tavin1::MainWindow& window) {
  tavin1::QtChartsChannelChart& chart = window.Chart();
  QWidget* viewport = chart.viewport();
  const QPoint rows[] = {chart.RowPosition(300), chart.RowPosition(700)};
  int next = 0;
  for (auto _ : state) {
    QMouseEvent move(QEvent::MouseMove, rows[next], viewport->mapToGlobal(rows[next]), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QCoreApplication::processEvents();
    next ^= 1;
  }
  if (!QToolTip::isVisible() || !QToolTip::text().startsWith(u'#')) state.SkipWithError("no tool tip");
}

}  // namespace

int main(int argc, char* argv[]) {
  // Offscreen's own screen is smaller than the window, which would then scroll
  // and leave the bottom row unpainted: give it a screen the window fits on.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || qgetenv("QT_QPA_PLATFORM") == "offscreen") {
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" TAVIN1_BENCH_SCREEN);
  }
  QApplication app(argc, argv);
  // Keeps the user's own conf.ini and remembered log folder out of the run.
  QStandardPaths::setTestModeEnabled(true);
  QTemporaryDir dir;
  const QString log = WriteFullLog(dir);
  tavin1::MainWindow window(tavin1::RegionalSettingsFor(QLocale::system()), dir.path());
  window.show();
  window.LoadLogs({log});
  QCoreApplication::processEvents();
  if (window.Session().Store().RecordCount() != kFrames) return 1;

  benchmark::RegisterBenchmark("ChannelClick/1000", ChannelClick, std::ref(window))->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BarsToggle/1000", BarsToggle, std::ref(window))->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ScrollStep/1000", ScrollStep, std::ref(window))->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ChartZoom/1000", ChartZoom, std::ref(window))->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ChartHover/1000", ChartHover, std::ref(window))->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
