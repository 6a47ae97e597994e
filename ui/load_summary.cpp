/*
 * Turns the per-log reports of a finished load into the status line text and its tool tip. Every
 * path passes through PrintablePath before it is shown. LoadProblemsText counts the logs that
 * could not be read and the readable ones without a telemetry frame. LoadStatusText appends those
 * counts, and the number of frames the store could not take, to the last path. LoadToolTip writes
 * one line per report.
 */
#include "ui/load_summary.h"

#include <QFile>
#include <QStringList>

#include "export/export_result.h"

namespace tavin1 {

// Goes through the file name byte encoding and back, so PrintableName works on the same bytes the
// file system uses.
QString PrintablePath(const QString& path) {
  return QFile::decodeName(QByteArray::fromStdString(PrintableName(QFile::encodeName(path).toStdString())));
}

namespace {

// Chooses by the count: 1 gives "log", any other count, 0 included, gives "logs".
QString Logs(std::size_t count) { return count == 1 ? QStringLiteral("log") : QStringLiteral("logs"); }

// "2 of 3 logs read", "no telemetry frames in 1 of 3 logs", both, or empty.
QString LoadProblemsText(const std::vector<LoadReport>& reports) {
  // Example: three reports, one unreadable and one readable with no telemetry frame, give
  // unreadable 1 and withoutTelemetry 1, and the text "2 of 3 logs read, no telemetry frames in
  // 1".
  const std::size_t total = reports.size();
  std::size_t unreadable = 0;
  std::size_t withoutTelemetry = 0;
  for (const LoadReport& report : reports) {
    // An unreadable log counts only as unreadable; its frame counts are not looked at.
    if (!report.readable) {
      ++unreadable;
    } else if (report.counts.telemetryFrames == 0) {
      ++withoutTelemetry;
    }
  }
  QStringList parts;
  if (unreadable > 0) {
    parts.append(QStringLiteral("%1 of %2 %3 read")
                     .arg(QString::number(total - unreadable), QString::number(total), Logs(total)));
  }
  // The first part already names the total, so the second drops its "of N logs".
  if (withoutTelemetry > 0 && unreadable > 0) {
    parts.append(QStringLiteral("no telemetry frames in %1").arg(withoutTelemetry));
  } else if (withoutTelemetry > 0) {
    parts.append(QStringLiteral("no telemetry frames in %1 of %2 %3")
                     .arg(QString::number(withoutTelemetry), QString::number(total), Logs(total)));
  }
  return parts.join(QStringLiteral(", "));
}

}  // namespace

QString LoadStatusText(const QString& lastPath, int recordCount, std::uint64_t notStored,
                       const std::vector<LoadReport>& reports) {
  QStringList notes;
  if (notStored > 0) {
    notes.append(QStringLiteral("%1 frames shown, %2 more not stored")
                     .arg(QString::number(recordCount), QString::number(notStored)));
  }
  const QString problems = LoadProblemsText(reports);
  if (!problems.isEmpty()) notes.append(problems + QStringLiteral("; hover for details"));
  // When there are no notes, the status is only the printable path.
  if (notes.isEmpty()) return PrintablePath(lastPath);
  // Joined, not arg()ed into the path: a "%2" in a file name stays text.
  return PrintablePath(lastPath) + QStringLiteral(" (") + notes.join(QStringLiteral("; ")) + u')';
}

QString LoadToolTip(const std::vector<LoadReport>& reports) {
  QStringList lines;
  for (const LoadReport& report : reports) {
    // report.path holds file name bytes, so it is decoded the same way PrintablePath encodes.
    QString line = PrintablePath(QFile::decodeName(QByteArray::fromStdString(report.path))) + QStringLiteral(": ");
    if (!report.readable) {
      line += QStringLiteral("could not be read: ") + QString::fromLocal8Bit(report.error);
    } else {
      line += QString::number(report.counts.telemetryFrames) + QStringLiteral(" telemetry frames decoded, ") +
              QString::number(report.counts.timestampRecords) + QStringLiteral(" timestamp records, ") +
              QString::number(report.counts.ignoredPieces) + QStringLiteral(" pieces ignored");
      // The not-stored part appears only when the store turned frames away.
      if (report.notStored > 0) line += QStringLiteral(", ") + QString::number(report.notStored) + " not stored";
    }
    lines.append(line);
  }
  return lines.join(u'\n');
}

}  // namespace tavin1
