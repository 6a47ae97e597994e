/*
 * Registers the live-reception command-line options and turns their values into LiveStartOptions.
 * An absent option leaves its field empty. A given but unusable value yields nothing, with an
 * error message set instead.
 */
#include "ui/live_options.h"

#include <QCommandLineParser>

namespace tavin1 {

namespace {
const QString kConnect = QStringLiteral("connect");
const QString kRecordDir = QStringLiteral("record-dir");
}  // namespace

void AddLiveOptions(QCommandLineParser& parser) {
  parser.addOption(QCommandLineOption(
      kConnect, QStringLiteral("Start connected to the KISS TNC at HOST:PORT (TCP) or DEVICE:SPEED (serial line)."),
      QStringLiteral("where")));
  parser.addOption(QCommandLineOption(kRecordDir, QStringLiteral("Record the received logs in DIR."),
                                      QStringLiteral("DIR")));
}

std::optional<LiveStartOptions> LiveOptionsFrom(const QCommandLineParser& parser, QString& error) {
  LiveStartOptions options;
  options.recordFolder = parser.value(kRecordDir);
  // An empty --record-dir is refused rather than taken as absent, because an empty folder in the
  // options means the default folder.
  if (parser.isSet(kRecordDir) && options.recordFolder.isEmpty()) {
    error = QStringLiteral("--record-dir needs a folder");
    return std::nullopt;
  }
  if (parser.isSet(kConnect)) {
    options.connect = ParseTncTarget(parser.value(kConnect));
    if (!options.connect) {
      error = QStringLiteral("--connect takes HOST:PORT or DEVICE:SPEED, not '%1'").arg(parser.value(kConnect));
      return std::nullopt;
    }
  }
  return options;
}

}  // namespace tavin1
