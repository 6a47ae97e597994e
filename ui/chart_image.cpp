#include "ui/chart_image.h"

#include <QBuffer>
#include <QFileDialog>
#include <QFile>
#include <QStandardPaths>

#include "export/atomic_file.h"

namespace tavin1 {

ChooseChartImageFile SystemChartImageDialog(QWidget* parent) {
  return [parent]() -> std::optional<QString> {
    QFileDialog dialog(parent, QStringLiteral("Save chart as PNG/SVG"),
                       QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({QStringLiteral("PNG image (*.png)"), QStringLiteral("SVG image (*.svg)")});
    dialog.setDefaultSuffix(QStringLiteral("png"));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
      dialog.setDefaultSuffix(filter.contains(QStringLiteral("svg")) ? QStringLiteral("svg") : QStringLiteral("png"));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
  };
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

QString SaveChartImage(ChannelChart& chart, const QString& chosen, const WriteGuard& logsToKeep) {
  const QString path = ChartImagePath(chosen);
  const auto failed = [&path](const QString& reason) {
    return path + QStringLiteral(" has not been written: ") + reason;
  };
  // Drawn into memory first: a picture that cannot be drawn leaves the file alone.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!chart.WriteImage(buffer, ChartImageFormatOf(path))) return failed(QStringLiteral("the picture could not be drawn"));
  const std::string error =
      WriteFileAtomically(QFile::encodeName(path).toStdString(),
                          std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), true, logsToKeep);
  if (!error.empty()) return failed(QString::fromLocal8Bit(error));
  return path + QStringLiteral(" has been written");
}

}  // namespace tavin1
