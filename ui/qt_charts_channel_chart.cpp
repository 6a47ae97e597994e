#include "ui/qt_charts_channel_chart.h"

#include <algorithm>
#include <cmath>

#include <QCategoryAxis>
#include <QCursor>
#include <QGraphicsLayout>
#include <QGraphicsLineItem>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QHash>
#include <QHelpEvent>
#include <QLineSeries>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QToolTip>
#include <QValueAxis>

namespace tavin1 {
namespace {

constexpr double kHalfBar = 0.4;

// Zero-width spaces make repeated labels distinct for the axis, which keys
// its categories by label, while they read the same.
QString Distinct(const QString& label, int earlierOccurrences) {
  return label + QString(earlierOccurrences, QChar(0x200B));
}

QString Readable(QString label) { return label.remove(QChar(0x200B)); }

}  // namespace

class QtChartsChannelChart::BarsItem final : public QGraphicsItem {
 public:
  BarsItem(QtChartsChannelChart& owner, QGraphicsItem* parent) : QGraphicsItem(parent), owner_(owner) {
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
  }

  void SetGeometry(const QRectF& plot, double xMin, double xMax, double yMin, double yMax) {
    prepareGeometryChange();
    plot_ = plot;
    xMin_ = xMin;
    yMin_ = yMin;
    xScale_ = xMax > xMin ? plot.width() / (xMax - xMin) : 0.0;
    yScale_ = yMax > yMin ? plot.height() / (yMax - yMin) : 0.0;
    update();
  }

  QRectF boundingRect() const override { return plot_; }

  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) override {
    const std::vector<double>& values = owner_.values_;
    if (values.empty() || xScale_ <= 0 || yScale_ <= 0) return;
    // Only the rows under the exposed strip: moving the marker repaints a
    // few pixels, not a thousand bars.
    const QRectF exposed = option->exposedRect.intersected(plot_);
    if (exposed.isEmpty()) return;
    const long size = static_cast<long>(values.size());
    const long first = std::clamp(std::lround(std::floor(XValue(exposed.left()))), 0L, size - 1);
    const long last = std::clamp(std::lround(std::ceil(XValue(exposed.right()))), 0L, size - 1);
    const double base = Y(0.0);
    // Bars too narrow to leave a visible gap fill their whole row, so that
    // rounding to pixels does not stripe them.
    const double width = 2 * kHalfBar * xScale_ < 2.5 ? xScale_ : 2 * kHalfBar * xScale_;
    QList<QRectF> rects;
    rects.reserve(last - first + 1);
    for (long row = first; row <= last; ++row) {
      const double top = Y(values[static_cast<std::size_t>(row)]);
      rects.append(QRectF(X(static_cast<double>(row)) - width / 2, std::min(top, base), width,
                          std::abs(top - base)));
    }
    painter->save();
    painter->setClipRect(plot_);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(40, 150, 190));
    painter->drawRects(rects);
    painter->restore();
  }

  QPointF Position(int row, double value) const { return QPointF(X(row), Y(value)); }

 protected:
  void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override {
    const int row = RowAt(event->pos());
    if (row != hoveredRow_) {
      hoveredRow_ = row;
      owner_.OnRowHovered(row, row >= 0);
    }
  }
  void hoverLeaveEvent(QGraphicsSceneHoverEvent*) override {
    hoveredRow_ = -1;
    owner_.OnRowHovered(-1, false);
  }
  void mousePressEvent(QGraphicsSceneMouseEvent* event) override {
    const int row = RowAt(event->pos());
    if (row >= 0 && owner_.listener_ != nullptr) owner_.listener_->OnRowClicked(row);
    event->accept();
  }

 private:
  double X(double row) const { return plot_.left() + (row - xMin_) * xScale_; }
  double Y(double value) const { return plot_.bottom() - (value - yMin_) * yScale_; }
  double XValue(double x) const { return xMin_ + (x - plot_.left()) / xScale_; }
  int RowAt(const QPointF& pos) const { return xScale_ > 0 ? owner_.RowAt(XValue(pos.x())) : -1; }

  QtChartsChannelChart& owner_;
  QRectF plot_;
  double xMin_ = 0;
  double yMin_ = 0;
  double xScale_ = 0;
  double yScale_ = 0;
  int hoveredRow_ = -1;
};

QtChartsChannelChart::QtChartsChannelChart(QWidget* parent)
    // Handed the chart at construction: setChart() would release the view's
    // default chart without deleting it.
    : QChartView(new QChart, parent),
      chart_(QChartView::chart()),
      line_(new QLineSeries),
      axisX_(new QCategoryAxis),
      axisY_(new QValueAxis) {
  chart_->legend()->hide();
  // The right margin keeps the axis clear of the style check box that the
  // window puts on the chart's lower right corner.
  chart_->setMargins(QMargins(0, 0, 34, 0));
  chart_->setBackgroundRoundness(0);
  chart_->layout()->setContentsMargins(0, 0, 0, 0);

  line_->setPen(QPen(QColor(0, 0, 160), 1));

  QFont labelFont = axisX_->labelsFont();
  labelFont.setPointSizeF(7);
  axisX_->setLabelsFont(labelFont);
  axisY_->setLabelsFont(labelFont);
  axisX_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  // Qt would cut a standing label down to the width of one row.
  axisX_->setTruncateLabels(false);
  axisY_->setLabelFormat(QStringLiteral("%g"));

  chart_->addAxis(axisX_, Qt::AlignBottom);
  chart_->addAxis(axisY_, Qt::AlignLeft);
  chart_->addSeries(line_);
  line_->attachAxis(axisX_);
  line_->attachAxis(axisY_);
  axisX_->setRange(-0.5, 0.5);
  axisY_->setRange(0, 1);

  bars_ = new BarsItem(*this, chart_);
  bars_->setZValue(4.5);  // over the chart's grid lines, under its axes
  // A plain item, not a series: moving it repaints a strip, not the chart.
  marker_ = new QGraphicsLineItem(chart_);
  marker_->setPen(QPen(QColor(220, 0, 0), 1, Qt::DashLine));
  marker_->setZValue(20);
  marker_->hide();
  connect(chart_, &QChart::plotAreaChanged, this, &QtChartsChannelChart::UpdateBarsGeometry);

  connect(line_, &QLineSeries::hovered, this,
          [this](const QPointF& point, bool state) { OnRowHovered(RowAt(point.x()), state); });
  connect(line_, &QLineSeries::clicked, this, [this](const QPointF& point) {
    const int row = RowAt(point.x());
    if (listener_ != nullptr && row >= 0) listener_->OnRowClicked(row);
  });
}

void QtChartsChannelChart::UpdateBarsGeometry() {
  bars_->setVisible(style_ == ChartStyle::Bars);
  bars_->SetGeometry(chart_->plotArea(), axisX_->min(), axisX_->max(), axisY_->min(), axisY_->max());
  PlaceMarker();
}

void QtChartsChannelChart::PlaceMarker() {
  if (markerRow_ < 0 || markerRow_ >= rows_) {
    marker_->hide();
    return;
  }
  const QRectF plot = chart_->plotArea();
  const double x = bars_->Position(markerRow_, 0).x();
  marker_->setLine(QLineF(x, plot.top(), x, plot.bottom()));
  marker_->show();
}

int QtChartsChannelChart::RowAt(double x) const {
  const long row = std::lround(x);
  return row >= 0 && row < rows_ ? static_cast<int>(row) : -1;
}

void QtChartsChannelChart::Draw(const ChartData& data) {
  style_ = data.style;
  rows_ = static_cast<int>(data.values.size());
  hoveredRow_ = -1;
  values_.assign(data.values.begin(), data.values.end());
  for (double& value : values_) {
    if (!std::isfinite(value)) value = 0.0;
  }
  SetValueRange(data);
  if (style_ == ChartStyle::Bars) {
    line_->clear();
  } else {
    FillLine(data);
  }
  SetLabels(data);
  // The rows sit at 0, 1, ...; half a row of room keeps the outer bars whole.
  axisX_->setRange(-0.5, std::max(rows_, 1) - 0.5);
  UpdateBarsGeometry();
}

void QtChartsChannelChart::FillLine(const ChartData& data) {
  QList<QPointF> points;
  points.reserve(rows_);
  for (int row = 0; row < rows_; ++row) {
    // A frame without a value leaves a gap the line simply spans.
    const double value = data.values[static_cast<std::size_t>(row)];
    if (std::isfinite(value)) points.append(QPointF(row, value));
  }
  line_->setPointsVisible(rows_ <= 100);
  line_->replace(points);
}

void QtChartsChannelChart::SetLabels(const ChartData& data) {
  const int step = std::max(data.labelStep, 1);
  // The labels depend on the stored frames only, not on the channel or the
  // style, so most redraws keep them.
  if (step == labelStep_ && data.labels == labels_) return;
  labelStep_ = step;
  labels_ = data.labels;

  for (const QString& label : axisX_->categoriesLabels()) axisX_->remove(label);
  axisX_->setStartValue(-0.5);
  QHash<QString, int> seen;
  int shown = 0;
  for (int row = 0; row < rows_; row += step) {
    const QString& label = data.labels[static_cast<std::size_t>(row)];
    int& occurrences = seen[label];
    axisX_->append(Distinct(label, occurrences), row);
    ++occurrences;
    ++shown;
  }
  // Without a category Qt no longer lays the axis out, and its line would
  // stay where the last chart had it, across the empty plot.
  axisX_->setVisible(rows_ > 0);
  // Stand the labels up when they would not fit side by side.
  const int labelWidth = QFontMetrics(axisX_->labelsFont()).horizontalAdvance(QStringLiteral("00:00:00")) + 6;
  axisX_->setLabelsAngle(shown * labelWidth > width() ? -90 : 0);
}

void QtChartsChannelChart::SetValueRange(const ChartData& data) {
  double low = data.style == ChartStyle::Bars ? 0.0 : INFINITY;
  double high = data.style == ChartStyle::Bars ? 0.0 : -INFINITY;
  for (double value : data.values) {
    if (!std::isfinite(value)) continue;
    low = std::min(low, value);
    high = std::max(high, value);
  }
  if (!std::isfinite(low) || !std::isfinite(high)) {
    low = 0;
    high = 1;
  }
  if (low == high) {
    const double pad = low == 0 ? 1.0 : std::abs(low) * 0.1;
    low -= pad;
    high += pad;
  }
  axisY_->setRange(low, high);
  axisY_->applyNiceNumbers();
}

void QtChartsChannelChart::SetMarker(int row) {
  markerRow_ = row;
  PlaceMarker();
}

bool QtChartsChannelChart::TimeAxisShown() const { return axisX_->isVisible(); }

QStringList QtChartsChannelChart::AxisLabels() const {
  QStringList labels;
  for (const QString& label : axisX_->categoriesLabels()) labels.append(Readable(label));
  return labels;
}

QPoint QtChartsChannelChart::RowPosition(int row) const {
  const double value = row >= 0 && row < rows_ ? values_[static_cast<std::size_t>(row)] : 0.0;
  const QPointF inChart = style_ == ChartStyle::Bars ? bars_->Position(row, value / 2)
                                                     : chart_->mapToPosition(QPointF(row, value), line_);
  return mapFromScene(chart_->mapToScene(inChart));
}

void QtChartsChannelChart::OnRowHovered(int row, bool entered) {
  hoveredRow_ = entered ? row : -1;
  if (hoveredRow_ >= 0 && listener_ != nullptr) {
    QToolTip::showText(QCursor::pos(), listener_->RowToolTip(hoveredRow_), viewport());
  } else {
    QToolTip::hideText();
  }
}

bool QtChartsChannelChart::viewportEvent(QEvent* event) {
  // Over a row the row's own tip replaces the view's general one.
  if (event->type() == QEvent::ToolTip && hoveredRow_ >= 0 && listener_ != nullptr) {
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), listener_->RowToolTip(hoveredRow_),
                       viewport());
    return true;
  }
  return QChartView::viewportEvent(event);
}

}  // namespace tavin1
