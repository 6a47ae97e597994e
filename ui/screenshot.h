#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "export/write_guard.h"

namespace tavin1 {

// The "S" button's work: a picture of the window's inner area,
// saved as a bitmap named after the loaded log in the picture folder, then
// handed to the outside converter, which makes a PNG of it.
class Screenshot final {
 public:
  static const QString kConverterMissingText;
  static const QString kConverterMissingTitle;

  struct SaveResult {
    bool saved = false;
    QString path;        // the bitmap written or meant; empty without a log
    QString statusText;  // "<path> saved", or why not
  };

  // `imagePath` joined to the log's file name, in which every "kss" becomes
  // "bmp". Folders are left alone: a "kss" in one must not send the picture
  // into a folder that was never set up. A name without "kss" (PASS12.KSS)
  // gets ".bmp" appended, so the picture is never named like a log.
  static QString PicturePath(const QString& imagePath, const QString& currentInputFile);
  // The converter's picture: the bitmap's name with its extension (after
  // the last dot of the file name) replaced by "png", as the converter
  // names what it writes.
  static QString PngPath(const QString& picturePath);

  // The picture follows the size of the inner area.
  void Resize(QSize size);
  // Copies what `area` shows now into the picture.
  void Capture(QWidget& area);
  const QImage& Picture() const { return picture_; }

  // Writes the picture as a BMP file in one step, so a failed write leaves
  // no partial file. Nothing is written when the bitmap or the converter's
  // PNG would replace a file `logsToKeep` keeps.
  SaveResult Save(const QString& imagePath, const QString& currentInputFile, const WriteGuard& logsToKeep = {}) const;

 private:
  QImage picture_;
};

}  // namespace tavin1
