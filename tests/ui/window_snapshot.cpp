// Saves a picture of the main window with logs loaded, for the README:
//   QT_QPA_PLATFORM=offscreen tavin1-window-snapshot out.png log.kss...
#include <QApplication>
#include <QLocale>
#include <QStringList>

#include "ui/main_window.h"
#include "locale/regional_settings.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() < 3) return 2;
  tavin1::MainWindow window(tavin1::RegionalSettingsFor(QLocale(QLocale::English, QLocale::UnitedKingdom)));
  window.show();
  window.LoadLogs(args.mid(2));
  QCoreApplication::processEvents();
  return window.grab().save(args.at(1)) ? 0 : 1;
}
