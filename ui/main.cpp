#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QLocale>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "app/archive_keeper.h"
#include "app/command_line.h"
#include "app/load_summary.h"
#include "app/user_folders.h"
#include "locale/regional_settings.h"
#include "process/standard_streams.h"
#include "process/temp_file_cleanup.h"
#include "ui/archive_features.h"
#include "ui/main_window.h"
#include "ui/object_names.h"

namespace {

int Finish(const tavin1::StartOptions& options) {
  std::FILE* stream = options.error.isEmpty() ? stdout : stderr;
  const QByteArray text = (options.error.isEmpty() ? options.output : options.error).toLocal8Bit();
  std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stream);
  return std::fflush(stream) == 0 ? *options.exitCode : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  // Before anything opens a file, which would otherwise become standard error.
  if (!tavin1::OpenClosedStandardStreams()) return 1;
  // A hidden temporary export file is removed when a signal ends the window.
  tavin1::InstallTempFileCleanup();
  QStringList raw;
  for (int i = 1; i < argc; ++i) raw.append(QString::fromLocal8Bit(argv[i]));
  if (const auto information = tavin1::InformationRequest(raw)) return Finish(*information);
  if (const auto refusal = tavin1::NoDisplayRefusal(raw)) return Finish(*refusal);

  QApplication app(argc, argv);
  app.setWindowIcon(tavin1::ProgramIcon());  // the Info window and the dialogs too
  const tavin1::StartOptions options = tavin1::ParseStartOptions(app.arguments().mid(1), QDir::currentPath());
  if (options.exitCode) return Finish(options);
  tavin1::MainWindow window(tavin1::RegionalSettingsFor(QLocale::system()),
                            tavin1::ProgramFolderRule(QCoreApplication::applicationDirPath()));
  window.SetRecordFolder(options.recordFolder);
  new tavin1::ArchiveFeatures(window, tavin1::WindowArchivePath(options.archive));  // owned by the window
  // No one is there to close a message box: a script gets the text and a
  // failure instead of a window that never ends.
  bool messageShown = false;
  if (options.quitAfterLoad) {
    window.SetMessageBox([&messageShown](const tavin1::UserMessage& message) {
      const QByteArray text = (message.text + u'\n').toLocal8Bit();
      std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stderr);
      std::fflush(stderr);
      messageShown = true;
    });
  }
  window.show();
  // Opened once the window is up, so the status line shows each log as it is read.
  QTimer::singleShot(0, &window, [&window, &options, &messageShown] {
    if (options.connect) {
      window.ConnectToTnc(*options.connect);
    } else if (!options.logs.isEmpty()) {
      window.OpenLogFiles(options.logs);
    }
    if (!options.quitAfterLoad) return;
    if (messageShown) {
      QCoreApplication::exit(1);
      return;
    }
    const auto* status = tavin1::object_names::Find<QLineEdit>(window, tavin1::object_names::kStatusLine);
    const auto* counter = tavin1::object_names::Find<QLineEdit>(window, tavin1::object_names::kFrameCounter);
    const QString report = tavin1::LoadToolTip(window.Open().Reports());
    const QByteArray text = (status->text() + u'\n' + counter->text() + u'\n' + report + u'\n').toLocal8Bit();
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
    // A script must not take a log it named but that was never read for done.
    const auto& reports = window.Open().Reports();
    const bool allRead = std::all_of(reports.begin(), reports.end(), [](const auto& r) { return r.readable; });
    QCoreApplication::exit(std::fflush(stdout) == 0 && allRead ? 0 : 1);
  });
  return app.exec();
}
