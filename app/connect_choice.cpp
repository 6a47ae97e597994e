/*
 * Loads and stores the Connect dialog's choice in the settings that RememberedChoices() returns,
 * under "live/" keys. ProposedConnectChoice reads each field with the TncTarget's own value as
 * default and then picks a record folder. RememberConnectChoice writes the same keys back, so the
 * next proposal repeats this choice.
 */
#include "app/connect_choice.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "app/user_folders.h"

namespace tavin1 {

LiveConnectChoice ProposedConnectChoice(const QString& lastLogPath) {
  const QSettings settings = RememberedChoices();
  LiveConnectChoice choice;
  TncTarget& target = choice.target;
  // Only the stored text "serial" gives Serial; a missing key or any other text gives Tcp.
  target.kind = settings.value(QStringLiteral("live/kind")).toString() == QStringLiteral("serial")
                    ? TncTarget::Kind::Serial
                    : TncTarget::Kind::Tcp;
  target.host = settings.value(QStringLiteral("live/host"), target.host).toString();
  target.port = static_cast<quint16>(settings.value(QStringLiteral("live/port"), target.port).toUInt());
  target.device = settings.value(QStringLiteral("live/device"), target.device).toString();
  target.speed = settings.value(QStringLiteral("live/speed"), target.speed).toInt();
  // A record folder the user chose before wins over where logs were read.
  choice.recordFolder = settings.value(QStringLiteral("live/recordFolder")).toString();
  // The folder is taken from the first non-empty source: the stored folder, the folder of
  // lastLogPath, LastLogFolder(), then Documents.
  if (choice.recordFolder.isEmpty() && !lastLogPath.isEmpty()) choice.recordFolder = QFileInfo(lastLogPath).absolutePath();
  if (choice.recordFolder.isEmpty()) choice.recordFolder = LastLogFolder();
  if (choice.recordFolder.isEmpty()) {
    choice.recordFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  }
  return choice;
}

void RememberConnectChoice(const LiveConnectChoice& choice) {
  QSettings settings = RememberedChoices();
  const TncTarget& target = choice.target;
  settings.setValue(QStringLiteral("live/kind"),
                    target.kind == TncTarget::Kind::Serial ? QStringLiteral("serial") : QStringLiteral("tcp"));
  settings.setValue(QStringLiteral("live/host"), target.host);
  settings.setValue(QStringLiteral("live/port"), target.port);
  settings.setValue(QStringLiteral("live/device"), target.device);
  settings.setValue(QStringLiteral("live/speed"), target.speed);
  // The folder is saved even when a fallback supplied it, so it comes first next time.
  settings.setValue(QStringLiteral("live/recordFolder"), choice.recordFolder);
}

}  // namespace tavin1
