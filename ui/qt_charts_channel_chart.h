#pragma once

#include <vector>

#include <QChartView>
#include <QMenu>
#include <QRubberBand>
#include <QStringList>

#include "app/channel_chart.h"

QT_BEGIN_NAMESPACE
class QCategoryAxis;
class QGraphicsLineItem;
class QLineSeries;
class QValueAxis;
QT_END_NAMESPACE

namespace tavin1 {

// The channel chart drawn with Qt Charts.
//
// Rows are placed on a hidden numeric x axis (row r at x = r); the row axis
// under the plot, with only the labels to be shown, is an item of our own.
// Qt's bar category axis drops repeated categories (two frames received at
// the same time of day on different days must each keep their own bar), and
// its axes lay every label out as rich text several times per redraw, too
// slow for a chart redrawn four times a second during a pass. The bars are
// painted by one item of our own inside the chart's plot area: Qt's bar
// series builds an item per bar and its area series recomputes its outline
// on every event, both far too slow to redraw a thousand rows on every click.
class QtChartsChannelChart final : public QChartView, public ChannelChart {
  Q_OBJECT

 public:
  explicit QtChartsChannelChart(QWidget* parent = nullptr);

  void Draw(const ChartData& data, const ChartRange& range) override;
  void ShowRange(const ChartRange& range) override;
  void SetMarker(int row) override;
  void SetListener(ChartListener* listener) override { listener_ = listener; }
  void SetPictureCaption(const QString& channel, const QString& log) override;
  bool WriteImage(QIODevice& device, ChartImageFormat format) override;

  // The context menu: "Save chart as PNG/SVG…".
  QMenu* NewContextMenu();

  // What is drawn, for checks that do not read pixels.
  ChartStyle Style() const { return style_; }
  int RowCount() const { return rows_; }
  int MarkerRow() const { return markerRow_; }
  // The time axis; hidden while the chart has no rows.
  bool TimeAxisShown() const;
  // The labels on the x axis, left to right, as the user reads them.
  QStringList AxisLabels() const;
  // Whether they stand up, for lack of room side by side.
  bool AxisLabelsStanding() const;
  // Where each is drawn, in viewport coordinates; empty for one left out.
  QList<QRect> AxisLabelRects() const;
  // The labels and title of the value axis.
  QStringList ValueAxisLabels() const;
  QString ValueAxisTitle() const;
  // The rows shown, first and last.
  int FirstRowShown() const { return first_; }
  int LastRowShown() const { return last_; }
  // Where row `row` is drawn, in viewport coordinates.
  QPoint RowPosition(int row) const;
  // The row whose tool tip the pointer shows; -1 for none.
  int HoveredRow() const { return hoveredRow_; }

 protected:
  bool viewportEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void FillLine(const ChartData& data);
  void SetLabels(const ChartRange& range);
  void PlaceLabels();
  void SetMargins();
  void UpdateBarsGeometry();
  void PlaceMarker();
  void SetValueAxis(const ChartData& data);
  void OnRowHovered(int row, const QPoint& globalPos);
  // The picture's caption band, drawn at the top of `painter`'s device.
  int PictureCaptionHeight() const;
  void PaintPictureCaption(QPainter& painter, int width) const;
  // The row under a point of the viewport, clamped to the rows shown.
  int RowUnder(const QPoint& viewportPos) const;
  // The plot area in viewport coordinates.
  QRect PlotRect() const;
  bool IsZoomed() const { return first_ > 0 || last_ < rows_ - 1; }

  QChart* chart_;
  class BarsItem;
  BarsItem* bars_;
  class RowAxisItem;
  RowAxisItem* rowAxis_;
  QLineSeries* line_;
  QGraphicsLineItem* marker_;
  QValueAxis* axisX_;
  QCategoryAxis* axisY_;  // ticks placed by the model, so their texts are its own
  std::vector<ChartData::Tick> valueTicks_;  // as on the value axis
  QRubberBand* rubberBand_ = nullptr;
  QPoint pressPos_;
  bool pressed_ = false;

  ChartListener* listener_ = nullptr;
  ChartStyle style_ = ChartStyle::Bars;
  int rows_ = 0;
  std::vector<double> values_;  // as drawn, no value as 0
  std::vector<RowLabel> labels_;  // as on the axis
  int labelsWidth_ = -1;  // the view's width they were placed for
  int first_ = 0;
  int last_ = -1;
  int markerRow_ = -1;
  int hoveredRow_ = -1;
  QString pictureChannel_;
  QString pictureLog_;
};

}  // namespace tavin1
