#pragma once

#include <QChartView>
#include <QStringList>
#include <vector>

#include "ui/channel_chart.h"

QT_BEGIN_NAMESPACE
class QCategoryAxis;
class QGraphicsLineItem;
class QLineSeries;
class QValueAxis;
QT_END_NAMESPACE

namespace tavin1 {

// The channel chart drawn with Qt Charts.
//
// Rows are placed on a numeric x axis (row r at x = r) and labelled through
// a category axis that carries only the labels to be shown. A bar category
// axis would be the obvious choice, but it drops repeated categories, and
// two frames received at the same time of day on different days must each
// keep their own bar. The bars are painted by one item of our own inside the
// chart's plot area: Qt's bar series builds an item per bar and its area
// series recomputes its outline on every event, both far too slow to redraw
// a thousand rows on every click.
class QtChartsChannelChart final : public QChartView, public ChannelChart {
  Q_OBJECT

 public:
  explicit QtChartsChannelChart(QWidget* parent = nullptr);

  void Draw(const ChartData& data) override;
  void SetMarker(int row) override;
  void SetListener(ChartListener* listener) override { listener_ = listener; }

  // What is drawn, for checks that do not read pixels.
  ChartStyle Style() const { return style_; }
  int RowCount() const { return rows_; }
  int MarkerRow() const { return markerRow_; }
  // The time axis; hidden while the chart has no rows.
  bool TimeAxisShown() const;
  // The labels on the x axis, left to right, as the user reads them.
  QStringList AxisLabels() const;
  // Where row `row` is drawn, in viewport coordinates.
  QPoint RowPosition(int row) const;

 protected:
  bool viewportEvent(QEvent* event) override;

 private:
  void FillLine(const ChartData& data);
  void SetLabels(const ChartData& data);
  void UpdateBarsGeometry();
  void PlaceMarker();
  void SetValueRange(const ChartData& data);
  void OnRowHovered(int row, bool entered);
  int RowAt(double x) const;

  QChart* chart_;
  class BarsItem;
  BarsItem* bars_;
  QLineSeries* line_;
  QGraphicsLineItem* marker_;
  QCategoryAxis* axisX_;
  QValueAxis* axisY_;

  ChartListener* listener_ = nullptr;
  ChartStyle style_ = ChartStyle::Bars;
  int rows_ = 0;
  std::vector<double> values_;  // as drawn, no value as 0
  std::vector<QString> labels_;  // as on the axis
  int labelStep_ = 0;
  int markerRow_ = -1;
  int hoveredRow_ = -1;
};

}  // namespace tavin1
