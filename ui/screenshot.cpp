/*
 * Makes and saves the picture of the window's inner area. Capture grabs the area into an RGB32
 * image, and Resize keeps an image of the area's size between captures. Save builds the bitmap's
 * path with PicturePath and the converter's path with PngPath, and checks both against the write
 * guard before anything is written. It then encodes the image as BMP in memory and writes it in
 * one step with WriteFileAtomically. Each outcome comes back as a SaveResult whose status text
 * names the path in printable form.
 */
#include "ui/screenshot.h"

#include <QBuffer>
#include <QFile>
#include <QWidget>

#include "export/atomic_file.h"
#include "export/export_result.h"

namespace tavin1 {

namespace {

// Replaces `from` by `to` in the part after the last "/" only.
QString ReplaceInFileName(const QString& path, const QString& from, const QString& to) {
  // lastIndexOf gives -1 when there is no slash, so nameStart is 0 and the whole path counts as
  // the name; "a/kss/x.kss" becomes "a/kss/x.bmp".
  const qsizetype nameStart = path.lastIndexOf(u'/') + 1;
  QString name = path.mid(nameStart);
  name.replace(from, to, Qt::CaseSensitive);
  return path.left(nameStart) + name;
}

// The guard and the atomic writer take paths in the file system's 8-bit encoding.
std::string Encoded(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The path for the status line, control characters written out.
QString Shown(const QString& path) { return QFile::decodeName(QByteArray::fromStdString(PrintableName(Encoded(path)))); }

Screenshot::SaveResult NotSaved(const QString& path, std::string_view reason) {
  return {false, path, Shown(path) + QStringLiteral(" has not been saved: ") + QString::fromLocal8Bit(reason)};
}

}  // namespace

const QString Screenshot::kConverterMissingText = QStringLiteral("nconvert.exe not found");
const QString Screenshot::kConverterMissingTitle = QStringLiteral("Error");

QString Screenshot::PicturePath(const QString& imagePath, const QString& currentInputFile) {
  const QString logName = currentInputFile.mid(currentInputFile.lastIndexOf(u'/') + 1);
  // The match is case sensitive: with imagePath "pics/", "/logs/pass12.kss" gives
  // "pics/pass12.bmp", while "/logs/PASS12.KSS" gives "pics/PASS12.KSS.bmp".
  if (!logName.isEmpty() && !logName.contains(QStringLiteral("kss"), Qt::CaseSensitive)) {
    return imagePath + logName + QStringLiteral(".bmp");
  }
  return imagePath + ReplaceInFileName(logName, QStringLiteral("kss"), QStringLiteral("bmp"));
}

QString Screenshot::PngPath(const QString& picturePath) {
  const qsizetype nameStart = picturePath.lastIndexOf(u'/') + 1;
  if (nameStart == picturePath.size()) return picturePath;  // no log, no picture
  const qsizetype dot = picturePath.lastIndexOf(u'.');
  // A dot counts only inside the file name: "pics.d/x" gives "pics.d/x.png" and "pics/x.bmp" gives
  // "pics/x.png".
  const QString stem = dot > nameStart ? picturePath.left(dot) : picturePath;
  return stem + QStringLiteral(".png");
}

void Screenshot::Resize(QSize size) {
  // A new image is made only on a change of size, so a picture of the same size is kept.
  if (picture_.size() != size) picture_ = QImage(size, QImage::Format_RGB32);
}

void Screenshot::Capture(QWidget& area) {
  // The inner area only: the menu bar is not part of the picture.
  picture_ = area.grab(QRect(QPoint(0, 0), area.size())).toImage().convertToFormat(QImage::Format_RGB32);
}

Screenshot::SaveResult Screenshot::Save(const QString& imagePath, const QString& currentInputFile,
                                        const WriteGuard& logsToKeep) const {
  // Without a log there is no name to write, so the path stays empty.
  if (currentInputFile.isEmpty()) return {false, QString(), QString::fromLatin1(kNoInputFileText)};
  const QString path = PicturePath(imagePath, currentInputFile);
  // A selection may hold logs of any name, pass12.bmp among them; and the
  // converter will write its PNG without asking.
  if (const auto refusal = logsToKeep.Check(Encoded(path))) return NotSaved(path, refusal->Text());
  const QString png = PngPath(path);
  if (const auto refusal = logsToKeep.Check(Encoded(png))) return NotSaved(png, refusal->Text());

  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // A picture that was never captured or resized is null and fails here, as does a failed
  // encoding.
  if (picture_.isNull() || !picture_.save(&buffer, "BMP")) {
    return NotSaved(path, "the picture could not be made");
  }
  const std::string error = WriteFileAtomically(
      Encoded(path), std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), false, logsToKeep);
  if (!error.empty()) return NotSaved(path, error);
  return {true, path, Shown(path) + QStringLiteral(" saved")};
}

}  // namespace tavin1
