#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

QT_BEGIN_NAMESPACE
class QProcess;
QT_END_NAMESPACE

namespace tavin1 {

// Runs the outside converter that makes a PNG of a saved screenshot,
// without making the window wait for it, and tells what it did.
class PictureConverter final : public QObject {
  Q_OBJECT

 public:
  static const QString kProgram;

  explicit PictureConverter(QObject* parent = nullptr) : QObject(parent) {}

  // The name goes as one argument, never through a shell, so blanks or
  // shell characters in it stay part of the name.
  static QStringList Arguments(const QString& picturePath);

  // Starts the converter on `picturePath`, which is to write `pngPath`.
  // Each run reports once: NotFound, or Finished.
  void Start(const QString& picturePath, const QString& pngPath);
  // Runs not yet reported.
  int Running() const { return running_; }

 signals:
  // The converter could not be started.
  void NotFound();
  // "<png> converted and saved", or "<png> has not been saved: <why>".
  void Finished(const QString& statusText, const QString& pngPath);

 private:
  int running_ = 0;
};

}  // namespace tavin1
