// Each iteration is one user action on a window holding 1000 frames,
// followed by the events it posts (layout and painting included), so the
// figure is what the user waits for.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QRadioButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "tools/log_generator.h"
#include "ui/main_window.h"
#include "locale/regional_settings.h"
#include "ui/object_names.h"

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

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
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
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
