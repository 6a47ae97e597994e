#pragma once

#include <utility>
#include <vector>

#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QScrollArea>

namespace tavin1 {

// Keeps the main window on its screen. The controls stand in an inner area of
// the design's size; at a font resolution above 96 dpi without Qt's own
// scaling every control's geometry is scaled with the font. The window is as
// big as its inner area and menu, or as the screen's available area allows,
// the inner area, kept whole, scrolling in it; it is placed inside that area,
// title bar included.
class ScreenFit final : public QObject {
  Q_OBJECT

 public:
  // `innerArea` holds the controls, `scroller` shows it; all belong to `window`.
  ScreenFit(QMainWindow& window, QWidget& innerArea, QScrollArea& scroller);

  // Scales the layout for the screen the window is on and sizes the window.
  void Fit();
  // At the window's first show: places it, and follows it to other screens.
  void FirstShown();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  double LayoutScale() const;
  void ApplyLayoutScale();
  void FitToScreen();
  void PlaceOnScreen();
  QMargins FrameMargins() const;

  QMainWindow& window_;
  QWidget& innerArea_;
  QScrollArea& scroller_;
  std::vector<std::pair<QPointer<QWidget>, QRect>> baseGeometry_;
  double layoutScale_ = 1.0;
  bool placed_ = false;
  QMargins placedMargins_;  // the frame the window was fitted and placed with
};

}  // namespace tavin1
