#include <QApplication>
#include <QCommandLineParser>
#include <QLocale>
#include <cstdio>

#include "ui/live_options.h"
#include "ui/main_window.h"
#include "locale/regional_settings.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  tavin1::AddLiveOptions(parser);
  parser.process(app);
  QString error;
  const std::optional<tavin1::LiveStartOptions> live = tavin1::LiveOptionsFrom(parser, error);
  if (!live) {
    std::fprintf(stderr, "tavin1-decoder: %s\n", qPrintable(error));
    return 2;
  }

  tavin1::MainWindow window(tavin1::RegionalSettingsFor(QLocale::system()));
  window.SetRecordFolder(live->recordFolder);
  window.show();
  if (live->connect) window.ConnectToTnc(*live->connect);
  return app.exec();
}
