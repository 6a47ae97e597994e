/*
 * Builds the status-line text and the tool tip for a finished load. Every path shown goes through
 * PrintableName on its file-system bytes and is decoded back.
 */
#include "app/load_summary.h"

#include <QFile>
#include <QStringList>

#include "export/export_result.h"

namespace tavin1 {

QString PrintablePath(const QString& path) {
  // PrintableName works on the encoded bytes the file system uses, so the result matches the
  // stored name byte for byte where it is printable.
  return QFile::decodeName(QByteArray::fromStdString(PrintableName(QFile::encodeName(path).toStdString())));
}

QString LoadStatusText(const QString& lastPath, int recordCount, std::uint64_t notStored) {
  // A load whose frames were all stored shows only the path.
  if (notStored == 0) return PrintablePath(lastPath);
  // One multi-argument arg(): a "%2" in the path must stay text.
  return QStringLiteral("%1 (%2 frames shown, %3 more not stored)")
      .arg(PrintablePath(lastPath), QString::number(recordCount), QString::number(notStored));
}

// One line per report, joined by newlines. An unreadable log shows its error, and a readable one
// shows its three counts, plus "not stored" only when that is above zero.
QString LoadToolTip(const std::vector<LoadReport>& reports) {
  QStringList lines;
  for (const LoadReport& report : reports) {
    // report.path is a byte string; it is decoded here and re-encoded inside PrintablePath.
    QString line = PrintablePath(QFile::decodeName(QByteArray::fromStdString(report.path))) + QStringLiteral(": ");
    if (!report.readable) {
      line += QStringLiteral("could not be read: ") + QString::fromLocal8Bit(report.error);
    } else {
      line += QString::number(report.counts.telemetryFrames) + QStringLiteral(" telemetry frames decoded, ") +
              QString::number(report.counts.timestampRecords) + QStringLiteral(" timestamp records, ") +
              QString::number(report.counts.ignoredPieces) + QStringLiteral(" pieces ignored");
      if (report.notStored > 0) line += QStringLiteral(", ") + QString::number(report.notStored) + " not stored";
    }
    lines.append(line);
  }
  return lines.join(u'\n');
}

}  // namespace tavin1
