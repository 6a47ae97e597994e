// Saves a picture of the main window with logs loaded, for the README:
//   QT_QPA_PLATFORM=offscreen tavin1-window-snapshot out.png log.kss...
// or of the History window over an archive, for the manual:
//   QT_QPA_PLATFORM=offscreen tavin1-window-snapshot --history out.png archive.sqlite [SPAN [CHANNEL...]]
// SPAN is one of the span box's captions ("last pass", "week", "all", ...).
#include <QApplication>
#include <QLocale>
#include <QStringList>

#include "app/history_model.h"
#include "locale/regional_settings.h"
#include "ui/history_window.h"
#include "ui/main_window.h"

namespace {

int HistorySnapshot(const QStringList& args) {
  if (args.size() < 2) return 2;
  tavin1::HistoryModel model(args.at(1), '.');
  tavin1::HistoryWindow window(model, [] { return tavin1::WriteGuard{}; });
  std::vector<int> channels;
  for (const QString& channel : args.mid(3)) channels.push_back(channel.toInt());
  if (!channels.empty()) window.ChooseChannels(channels);
  for (int span = 0; args.size() > 2 && span <= static_cast<int>(tavin1::HistorySpan::Dates); ++span) {
    if (tavin1::HistorySpanCaption(static_cast<tavin1::HistorySpan>(span)) == args.at(2)) {
      window.ChooseSpan(static_cast<tavin1::HistorySpan>(span));
    }
  }
  window.resize(1100, 600);
  window.show();
  QCoreApplication::processEvents();
  return window.grab().save(args.at(0)) ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() > 1 && args.at(1) == QStringLiteral("--history")) return HistorySnapshot(args.mid(2));
  if (args.size() < 3) return 2;
  tavin1::MainWindow window(tavin1::RegionalSettingsFor(QLocale(QLocale::English, QLocale::UnitedKingdom)));
  window.show();
  window.LoadLogs(args.mid(2));
  QCoreApplication::processEvents();
  return window.grab().save(args.at(1)) ? 0 : 1;
}
