#include "ui/qt_charts_channel_chart.h"

#include <algorithm>
#include <cmath>

#include <QBuffer>
#include <QCategoryAxis>
#include <QContextMenuEvent>
#include <QGraphicsLayout>
#include <QGraphicsLineItem>
#include <QGraphicsSceneMouseEvent>
#include <QHelpEvent>
#include <QImage>
#include <QLineSeries>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QSvgGenerator>
#include <QWheelEvent>
#include <QStyleOptionGraphicsItem>
#include <QToolTip>
#include <QValueAxis>

namespace tavin1 {
namespace {

constexpr double kHalfBar = 0.4;
// A press that moves less than this is a click, not a rubber band.
constexpr int kDragDistance = 4;
// Room around the picture's caption, in pixels.
constexpr int kCaptionMargin = 6;

// Room between the plot's lower edge and the row labels, and under them.
constexpr double kLabelPadding = 7;
constexpr double kLabelGap = 2;
// Room between two row labels side by side.
constexpr double kLabelSpacing = 6;

}  // namespace

class QtChartsChannelChart::BarsItem final : public QGraphicsItem {
 public:
  BarsItem(QtChartsChannelChart& owner, QGraphicsItem* parent) : QGraphicsItem(parent), owner_(owner) {
    // Hover, clicks and rubber bands are the view's: they work in both styles.
    setAcceptedMouseButtons(Qt::NoButton);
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

  double XValue(double x) const { return xScale_ > 0 ? xMin_ + (x - plot_.left()) / xScale_ : -1; }
  double X(double row) const { return plot_.left() + (row - xMin_) * xScale_; }

 private:
  double Y(double value) const { return plot_.bottom() - (value - yMin_) * yScale_; }

  QtChartsChannelChart& owner_;
  QRectF plot_;
  double xMin_ = 0;
  double yMin_ = 0;
  double xScale_ = 0;
  double yScale_ = 0;
};

// The row axis under the plot: a grid line at each labelled row and the
// labels, flat or standing. Qt's axes lay every label out as rich text
// several times on each change of range; during a pass, with the range
// growing every redraw, that was most of the window's time.
class QtChartsChannelChart::RowAxisItem final : public QGraphicsItem {
 public:
  RowAxisItem(QtChartsChannelChart& owner, QGraphicsItem* parent, const QFont& font)
      : QGraphicsItem(parent), owner_(owner), font_(font), metrics_(font) {
    setAcceptedMouseButtons(Qt::NoButton);
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
  }

  // A label whose date differs from the one before stands on two lines,
  // date over time, so that it takes no more room than a time of day when
  // the labels stand up.
  void SetLabels(const std::vector<RowLabel>& labels, int viewWidth) {
    labels_.clear();
    labels_.reserve(labels.size());
    double widest = metrics_.horizontalAdvance(QStringLiteral("00:00:00"));
    int lines = 1;
    for (const RowLabel& label : labels) {
      Label placed{label.row, {}, 0};
      const qsizetype blank = label.text.indexOf(u' ');
      placed.lines = blank < 0 ? QStringList{label.text} : QStringList{label.text.left(blank), label.text.mid(blank + 1)};
      for (const QString& line : placed.lines) placed.length = std::max(placed.length, metrics_.horizontalAdvance(line));
      widest = std::max(widest, placed.length);
      lines = std::max(lines, static_cast<int>(placed.lines.size()));
      labels_.push_back(std::move(placed));
    }
    // Stand the labels up when they would not fit side by side.
    standing_ = static_cast<double>(labels_.size()) * (widest + kLabelSpacing) > viewWidth;
    band_ = std::ceil(kLabelPadding + (standing_ ? widest : lines * metrics_.lineSpacing()) + kLabelGap);
    Place();
  }

  bool Standing() const { return standing_; }
  QList<QRectF> Placed() const {
    QList<QRectF> rects;
    for (const Label& label : labels_) rects.append(label.shown ? label.rect : QRectF());
    return rects;
  }
  // The room the axis takes under the plot.
  int Band() const { return static_cast<int>(band_); }

  void SetGeometry(const QRectF& plot, const QRectF& chart) {
    plot_ = plot;
    chart_ = chart;
    Place();
  }

  QRectF boundingRect() const override { return bounds_; }

  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) override {
    if (plot_.isEmpty()) return;
    const QRectF exposed = option->exposedRect;
    painter->save();
    painter->setPen(owner_.axisY_->gridLinePen());
    for (const Label& label : labels_) {
      const double x = label.rect.center().x();
      if (x >= plot_.left() && x <= plot_.right() && x >= exposed.left() - 1 && x <= exposed.right() + 1) {
        painter->drawLine(QPointF(x, plot_.top()), QPointF(x, plot_.bottom()));
      }
    }
    // The value axis draws the other three edges.
    painter->drawLine(plot_.topRight(), plot_.bottomRight());
    painter->setFont(font_);
    painter->setPen(owner_.axisY_->labelsBrush().color());
    const double lineSpacing = metrics_.lineSpacing();
    for (const Label& label : labels_) {
      if (!label.shown || !label.rect.intersects(exposed)) continue;
      painter->save();
      painter->translate(label.rect.center());
      // Standing, a label reads upwards and ends at the axis.
      if (standing_) painter->rotate(-90);
      const double thickness = static_cast<double>(label.lines.size()) * lineSpacing;
      for (qsizetype line = 0; line < label.lines.size(); ++line) {
        const QRectF box(-label.length / 2, -thickness / 2 + static_cast<double>(line) * lineSpacing, label.length,
                         lineSpacing);
        painter->drawText(box, (standing_ ? Qt::AlignRight : Qt::AlignHCenter) | Qt::AlignVCenter,
                          label.lines.at(line));
      }
      painter->restore();
    }
    painter->restore();
  }

 private:
  struct Label {
    int row;
    QStringList lines;
    double length;  // of the longest line
    QRectF rect = {};
    bool shown = false;
  };

  // Each label under its row, for the labels and plot as they are now.
  void Place() {
    prepareGeometryChange();
    bounds_ = QRectF(chart_.left(), plot_.top(), chart_.width(), plot_.height() + band_);
    const double top = plot_.bottom() + kLabelPadding;
    for (Label& label : labels_) {
      const double x = owner_.bars_->X(label.row);
      const double thickness = static_cast<double>(label.lines.size()) * metrics_.lineSpacing();
      label.rect = standing_ ? QRectF(x - thickness / 2, top, thickness, label.length)
                             : QRectF(x - label.length / 2, top, label.length, thickness);
      // As Qt's axes do, a label that would reach past the chart is left out.
      label.shown = label.rect.left() >= chart_.left() - 1 && label.rect.right() <= chart_.right() + 1;
    }
    update();
  }

  QtChartsChannelChart& owner_;
  QFont font_;
  QFontMetricsF metrics_;
  std::vector<Label> labels_;
  bool standing_ = false;
  double band_ = 0;
  QRectF plot_;
  QRectF chart_;
  QRectF bounds_;
};

QtChartsChannelChart::QtChartsChannelChart(QWidget* parent)
    // Handed the chart at construction: setChart() would release the view's
    // default chart without deleting it.
    : QChartView(new QChart, parent),
      chart_(QChartView::chart()),
      line_(new QLineSeries),
      axisX_(new QValueAxis),
      axisY_(new QCategoryAxis) {
  chart_->legend()->hide();
  chart_->setBackgroundRoundness(0);
  chart_->layout()->setContentsMargins(0, 0, 0, 0);

  line_->setPen(QPen(QColor(0, 0, 160), 1));

  QFont labelFont = axisY_->labelsFont();
  labelFont.setPointSizeF(7);
  axisY_->setLabelsFont(labelFont);
  axisY_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  axisY_->setTruncateLabels(false);
  QFont titleFont = labelFont;
  titleFont.setBold(true);
  axisY_->setTitleFont(titleFont);

  chart_->addAxis(axisX_, Qt::AlignBottom);
  chart_->addAxis(axisY_, Qt::AlignLeft);
  chart_->addSeries(line_);
  line_->attachAxis(axisX_);
  line_->attachAxis(axisY_);
  // Rows are placed on this axis; the row axis item draws and labels it.
  axisX_->setVisible(false);
  axisX_->setRange(-0.5, 0.5);
  axisY_->setRange(0, 1);

  bars_ = new BarsItem(*this, chart_);
  bars_->setZValue(4.5);  // over the chart's grid lines, under its axes
  rowAxis_ = new RowAxisItem(*this, chart_, labelFont);
  rowAxis_->setZValue(3);  // with the value axis: under the series
  rowAxis_->hide();
  SetMargins();
  // A plain item, not a series: moving it repaints a strip, not the chart.
  marker_ = new QGraphicsLineItem(chart_);
  marker_->setPen(QPen(QColor(220, 0, 0), 1, Qt::DashLine));
  marker_->setZValue(20);
  marker_->hide();
  connect(chart_, &QChart::plotAreaChanged, this, &QtChartsChannelChart::UpdateBarsGeometry);

  rubberBand_ = new QRubberBand(QRubberBand::Rectangle, viewport());
  setContextMenuPolicy(Qt::DefaultContextMenu);
}

void QtChartsChannelChart::SetMargins() {
  // The right margin keeps the plot clear of the style check box that the
  // window puts on the chart's lower right corner; the top margin leaves
  // room for half the top value label; the bottom one is the row axis's.
  const QMargins margins(0, 6, 34, rowAxis_->Band());
  if (chart_->margins() != margins) chart_->setMargins(margins);
}

void QtChartsChannelChart::UpdateBarsGeometry() {
  bars_->setVisible(style_ == ChartStyle::Bars);
  bars_->SetGeometry(chart_->plotArea(), axisX_->min(), axisX_->max(), axisY_->min(), axisY_->max());
  rowAxis_->SetGeometry(chart_->plotArea(), chart_->rect());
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

void QtChartsChannelChart::Draw(const ChartData& data, const ChartRange& range) {
  style_ = data.style;
  rows_ = static_cast<int>(data.values.size());
  hoveredRow_ = -1;
  values_.assign(data.values.begin(), data.values.end());
  for (double& value : values_) {
    if (!std::isfinite(value)) value = 0.0;
  }
  SetValueAxis(data);
  if (style_ == ChartStyle::Bars) {
    line_->clear();
  } else {
    FillLine(data);
  }
  first_ = -1;  // the range is applied afresh
  ShowRange(range);
}

void QtChartsChannelChart::ShowRange(const ChartRange& range) {
  const int first = std::clamp(range.first, 0, std::max(rows_ - 1, 0));
  const int last = rows_ == 0 ? 0 : std::clamp(range.last, first, rows_ - 1);
  SetLabels(range);
  if (first == first_ && last == last_) return;
  first_ = first;
  last_ = rows_ == 0 ? -1 : last;
  // Half a row of room each side keeps the outer bars whole.
  axisX_->setRange(first - 0.5, last + 0.5);
  if (style_ == ChartStyle::Line) line_->setPointsVisible(last - first < 100);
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
  line_->replace(points);
}

void QtChartsChannelChart::SetLabels(const ChartRange& range) {
  // The labels depend on the stored frames and the range only, not on the
  // channel or the style, so most redraws keep them.
  if (range.labels == labels_ && labelsWidth_ == width()) return;
  labels_ = range.labels;
  PlaceLabels();
}

void QtChartsChannelChart::PlaceLabels() {
  labelsWidth_ = width();
  rowAxis_->SetLabels(labels_, labelsWidth_);
  // An empty chart has no time axis.
  rowAxis_->setVisible(rows_ > 0);
  SetMargins();
}

void QtChartsChannelChart::resizeEvent(QResizeEvent* event) {
  // Labels that stood for lack of room lie down again when it is there.
  if (labelsWidth_ >= 0 && labelsWidth_ != width()) PlaceLabels();
  QChartView::resizeEvent(event);
}

void QtChartsChannelChart::SetValueAxis(const ChartData& data) {
  // Frames received live mostly leave the ticks as they were: the axis is
  // laid out again only when they change.
  const auto sameTicks = [&] {
    return std::equal(data.valueTicks.begin(), data.valueTicks.end(), valueTicks_.begin(), valueTicks_.end(),
                      [](const ChartData::Tick& a, const ChartData::Tick& b) {
                        return a.value == b.value && a.text == b.text;
                      });
  };
  if (axisY_->titleText() != data.unit) axisY_->setTitleText(data.unit);
  if (sameTicks()) return;
  valueTicks_ = data.valueTicks;
  for (const QString& label : axisY_->categoriesLabels()) axisY_->remove(label);
  if (data.valueTicks.size() < 2) {
    axisY_->setRange(0, 1);
    return;
  }
  const double low = data.valueTicks.front().value;
  const double high = data.valueTicks.back().value;
  axisY_->setStartValue(low);
  for (const ChartData::Tick& tick : data.valueTicks) axisY_->append(tick.text, tick.value);
  axisY_->setRange(low, high);
}

void QtChartsChannelChart::SetMarker(int row) {
  markerRow_ = row;
  PlaceMarker();
}

bool QtChartsChannelChart::TimeAxisShown() const { return rowAxis_->isVisible(); }

bool QtChartsChannelChart::AxisLabelsStanding() const { return rowAxis_->Standing(); }

QList<QRect> QtChartsChannelChart::AxisLabelRects() const {
  QList<QRect> rects;
  for (const QRectF& rect : rowAxis_->Placed()) {
    rects.append(rect.isNull() ? QRect() : mapFromScene(chart_->mapToScene(rect)).boundingRect());
  }
  return rects;
}

QStringList QtChartsChannelChart::AxisLabels() const {
  QStringList labels;
  for (const RowLabel& label : labels_) labels.append(label.text);
  return labels;
}

QStringList QtChartsChannelChart::ValueAxisLabels() const { return axisY_->categoriesLabels(); }

QString QtChartsChannelChart::ValueAxisTitle() const { return axisY_->titleText(); }

QPoint QtChartsChannelChart::RowPosition(int row) const {
  const double value = row >= 0 && row < rows_ ? values_[static_cast<std::size_t>(row)] : 0.0;
  const QPointF inChart = style_ == ChartStyle::Bars ? bars_->Position(row, value / 2)
                                                     : chart_->mapToPosition(QPointF(row, value), line_);
  return mapFromScene(chart_->mapToScene(inChart));
}

void QtChartsChannelChart::OnRowHovered(int row, const QPoint& globalPos) {
  if (row == hoveredRow_) return;
  hoveredRow_ = row;
  if (hoveredRow_ >= 0 && listener_ != nullptr) {
    QToolTip::showText(globalPos, listener_->RowToolTip(hoveredRow_), viewport());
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
  if (event->type() == QEvent::Leave) OnRowHovered(-1, QPoint());
  return QChartView::viewportEvent(event);
}

int QtChartsChannelChart::RowUnder(const QPoint& viewportPos) const {
  if (rows_ == 0) return -1;
  const QPointF inChart = chart_->mapFromScene(mapToScene(viewportPos));
  const long row = std::lround(bars_->XValue(inChart.x()));
  return static_cast<int>(std::clamp<long>(row, first_, last_));
}

QRect QtChartsChannelChart::PlotRect() const {
  return mapFromScene(chart_->mapToScene(chart_->plotArea())).boundingRect();
}

void QtChartsChannelChart::mousePressEvent(QMouseEvent* event) {
  // Clicks and bands start on the plot, not on the axes around it.
  if (event->button() != Qt::LeftButton || !PlotRect().contains(event->position().toPoint())) {
    QChartView::mousePressEvent(event);
    return;
  }
  pressed_ = true;
  pressPos_ = event->position().toPoint();
  event->accept();
}

void QtChartsChannelChart::mouseMoveEvent(QMouseEvent* event) {
  QChartView::mouseMoveEvent(event);
  const QPoint pos = event->position().toPoint();
  // Anywhere over the plot the pointer's column names its row, as for a
  // click: in the line style the line itself is a 1-pixel target.
  OnRowHovered(PlotRect().contains(pos) ? RowUnder(pos) : -1, event->globalPosition().toPoint());
  if (!pressed_) return;
  if (rubberBand_->isHidden() && std::abs(pos.x() - pressPos_.x()) < kDragDistance) return;
  const QRect plot = PlotRect();
  rubberBand_->setGeometry(QRect(QPoint(std::min(pos.x(), pressPos_.x()), plot.top()),
                                 QPoint(std::max(pos.x(), pressPos_.x()), plot.bottom())));
  rubberBand_->show();
}

void QtChartsChannelChart::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressed_) {
    QChartView::mouseReleaseEvent(event);
    return;
  }
  pressed_ = false;
  const bool banded = !rubberBand_->isHidden();
  rubberBand_->hide();
  if (listener_ == nullptr) return;
  const int pressedRow = RowUnder(pressPos_);
  if (pressedRow < 0) return;
  if (banded) {
    listener_->OnRowsSelected(pressedRow, RowUnder(event->position().toPoint()));
  } else {
    listener_->OnRowClicked(pressedRow);
  }
}

void QtChartsChannelChart::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  const int row = RowUnder(event->position().toPoint());
  if (delta == 0 || row < 0 || listener_ == nullptr) {
    event->ignore();
    return;
  }
  // A fine-stepping wheel still zooms one step per notch's worth.
  const int steps = delta > 0 ? std::max(1, delta / 120) : std::min(-1, delta / 120);
  listener_->OnWheel(row, steps);
  event->accept();
}

QMenu* QtChartsChannelChart::NewContextMenu() {
  auto* menu = new QMenu(this);
  menu->addAction(QStringLiteral("Save chart as PNG/SVG\u2026"), this, [this] {
    if (listener_ != nullptr) listener_->OnSaveImageRequested();
  });
  return menu;
}

void QtChartsChannelChart::contextMenuEvent(QContextMenuEvent* event) {
  // A right click leaves a closer look; the menu is there when there is
  // nothing to leave, and always from the keyboard.
  if (event->reason() == QContextMenuEvent::Mouse && IsZoomed() && listener_ != nullptr) {
    listener_->OnZoomOut();
    event->accept();
    return;
  }
  QMenu* menu = NewContextMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
  event->accept();
}

void QtChartsChannelChart::SetPictureCaption(const QString& channel, const QString& log) {
  pictureChannel_ = channel;
  pictureLog_ = log;
}

int QtChartsChannelChart::PictureCaptionHeight() const {
  if (pictureChannel_.isEmpty() && pictureLog_.isEmpty()) return 0;
  QFont bold = font();
  bold.setBold(true);
  return QFontMetrics(bold).height() + 2 * kCaptionMargin;
}

void QtChartsChannelChart::PaintPictureCaption(QPainter& painter, int width) const {
  const int height = PictureCaptionHeight();
  if (height == 0) return;
  const QRect band = QRect(0, 0, width, height).adjusted(kCaptionMargin, 0, -kCaptionMargin, 0);
  painter.save();
  painter.setPen(Qt::black);
  painter.setFont(font());
  // The log's name right, the channel left over whatever room it leaves.
  const QString log = painter.fontMetrics().elidedText(pictureLog_, Qt::ElideMiddle, band.width() / 2);
  painter.drawText(band, Qt::AlignRight | Qt::AlignVCenter, log);
  QFont bold = font();
  bold.setBold(true);
  painter.setFont(bold);
  const int room = band.width() - painter.fontMetrics().horizontalAdvance(log) - 2 * kCaptionMargin;
  painter.drawText(band, Qt::AlignLeft | Qt::AlignVCenter,
                   painter.fontMetrics().elidedText(pictureChannel_, Qt::ElideRight, std::max(room, 0)));
  painter.restore();
}

bool QtChartsChannelChart::WriteImage(QIODevice& device, ChartImageFormat format) {
  marker_->hide();  // the picture shows the chart, not where the view stands
  const int captionHeight = PictureCaptionHeight();
  const QSize whole(width(), height() + captionHeight);
  const auto paint = [&](QPainter& painter) {
    painter.fillRect(QRect(QPoint(0, 0), whole), chart_->backgroundBrush());
    PaintPictureCaption(painter, whole.width());
    render(&painter, QRectF(0, captionHeight, width(), height()), rect());
  };
  bool written = false;
  if (format == ChartImageFormat::Svg) {
    QSvgGenerator svg;
    svg.setOutputDevice(&device);
    svg.setSize(whole);
    svg.setViewBox(QRect(QPoint(0, 0), whole));
    QStringList title{pictureChannel_, pictureLog_};
    title.removeAll(QString());
    svg.setTitle(title.join(QStringLiteral(" \u2013 ")));
    QPainter painter;
    if (painter.begin(&svg)) {
      paint(painter);
      written = painter.end();
    }
  } else {
    const qreal ratio = devicePixelRatioF();
    QImage image(whole * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
    painter.end();
    written = image.save(&device, "PNG");
  }
  PlaceMarker();
  return written;
}

}  // namespace tavin1
