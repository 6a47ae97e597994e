#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

namespace tavin1 {

// The about window. Created anew each time it is opened after being closed;
// it has no owner, so it outlives a main window closed by its close box.
class InfoWindow final : public QWidget {
  Q_OBJECT

 public:
  static const QString kTitle;
  static const QString kVersionLine;
  static const QString kDisclaimer;

  InfoWindow();

  // A small drawing of the satellite over the earth's rim.
  static QPixmap SatellitePicture(QSize size);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool centred_ = false;
};

}  // namespace tavin1
