#include <QApplication>
#include <QLocale>

#include "ui/main_window.h"
#include "locale/regional_settings.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  tavin1::MainWindow window(tavin1::RegionalSettingsFor(QLocale::system()));
  window.show();
  return app.exec();
}
