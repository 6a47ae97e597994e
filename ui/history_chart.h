#pragma once

#include <QString>
#include <QWidget>

#include "app/history_model.h"

namespace tavin1 {

// The history drawn by hand: one pixel column per column of the archive's
// min/max reduction, so a million frames cost what a thousand do. Gaps
// between passes stay empty; one value axis per unit (the first and third
// on the left, the others on the right) and a UTC time axis. Drag pans,
// the wheel zooms at the pointer, a double-click asks for that frame's log.
class HistoryChart final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kAxisWidth = 64;
  static constexpr int kTimeAxisHeight = 38;
  static constexpr int kTopMargin = 28;
  // A wheel step comes this much closer (or goes back by its inverse).
  static constexpr double kWheelZoom = 0.8;

  explicit HistoryChart(HistoryModel& model, QWidget* parent = nullptr);

  // Where the frames are drawn, inside the axes.
  QRect PlotArea(const QSize& size) const;
  // The chart into any paint device of that size (the widget, a picture file).
  void Paint(QPainter& painter, const QSize& size);
  // The text the pointer last showed.
  const QString& HoverText() const { return hoverText_; }
  // Where `x` (in the widget) lies across the plot: 0 left edge, 1 right.
  double FractionAt(int x) const;

 signals:
  void HoverChanged(const QString& text);
  // A double-click at `fraction` across the plot.
  void FrameChosen(double fraction);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void DrawTimeAxis(QPainter& painter, const QRect& plot);
  void ShowHover(const QPoint& at);

  HistoryModel& model_;
  QString hoverText_;
  bool dragging_ = false;
  int dragX_ = 0;
};

// The colour of the n-th channel (0 to 3).
QColor HistorySeriesColour(std::size_t channelIndex);

}  // namespace tavin1
