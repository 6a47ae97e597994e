/*
 * Picks and writes the file a chart picture goes to. SystemChartImageDialog asks the user through
 * a Qt save dialog opened where ChartImageDialogStart points, and ProposedChartImagePath builds
 * the name it offers. SaveChartImage turns the chosen name into a path with ChartImagePath, takes
 * the format from the path's ending and writes the bytes that ChannelChart::WriteImage draws. The
 * picture is drawn into a memory buffer before any file is opened, and QSaveFile replaces the
 * target only when it commits.
 */
#include "ui/chart_image.h"

#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>

namespace tavin1 {

ChooseChartImageFile SystemChartImageDialog(QWidget* parent) {
  return [parent](const QString& proposed) -> std::optional<QString> {
    const QFileInfo start(ChartImageDialogStart(proposed));
    QFileDialog dialog(parent, QStringLiteral("Save chart as PNG/SVG"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({QStringLiteral("PNG image (*.png)"), QStringLiteral("SVG image (*.svg)")});
    dialog.setDefaultSuffix(QStringLiteral("png"));
    dialog.setDirectory(start.absolutePath());
    dialog.selectFile(start.fileName());
    // Switching the name filter changes the suffix added to a name typed without one, so choosing
    // the SVG filter and typing "pass" gives "pass.svg".
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
      dialog.setDefaultSuffix(filter.contains(QStringLiteral("svg")) ? QStringLiteral("svg") : QStringLiteral("png"));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
  };
}

QString ProposedChartImagePath(const QString& pictureFolder, const QString& currentInputFile, int channel) {
  const QString logName = QFileInfo(currentInputFile).fileName();
  const qsizetype dot = logName.lastIndexOf(u'.');
  // With dot > 0, a name that only starts with a dot, such as ".log", is kept whole instead of
  // leaving an empty stem. "pass12.tlm" gives "pass12", then "pass12-32" for channel 32.
  QString stem = dot > 0 ? logName.left(dot) : logName;
  if (stem.isEmpty()) stem = QStringLiteral("chart");
  if (channel >= 0) stem += u'-' + QString::number(channel);
  return pictureFolder + stem + QStringLiteral(".png");
}

QString ChartImageDialogStart(const QString& proposed) {
  const QFileInfo file(proposed);
  if (QFileInfo(file.absolutePath()).isDir()) return file.absoluteFilePath();
  return QDir::home().filePath(file.fileName());
}

QString ChartImagePath(const QString& chosen) {
  if (chosen.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive) ||
      chosen.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
    return chosen;
  }
  return chosen + QStringLiteral(".png");
}

ChartImageFormat ChartImageFormatOf(const QString& path) {
  return path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive) ? ChartImageFormat::Svg : ChartImageFormat::Png;
}

QString SaveChartImage(ChannelChart& chart, const QString& chosen) {
  const QString path = ChartImagePath(chosen);
  const auto failed = [&path](const QString& reason) {
    return path + QStringLiteral(" has not been written: ") + reason;
  };
  // Drawn into memory first: a picture that cannot be drawn leaves the file alone.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!chart.WriteImage(buffer, ChartImageFormatOf(path))) return failed(QStringLiteral("the picture could not be drawn"));
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return failed(file.errorString());
  // A short write cancels the save, so QSaveFile drops its temporary file and the old file stays.
  // The reason is read before cancelWriting runs.
  if (file.write(bytes) != bytes.size()) {
    const QString reason = file.errorString();
    file.cancelWriting();
    return failed(reason);
  }
  if (!file.commit()) return failed(file.errorString());
  return path + QStringLiteral(" has been written");
}

}  // namespace tavin1
