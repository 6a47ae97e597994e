/*
 * Draws the history of the chosen channels from the HistoryModel's per-pixel min/max columns, and
 * turns mouse input into pan, zoom, hover and frame-choice requests on that model. Paint first
 * decides whether there is anything to draw: no channel, no range or no columns gives a centred
 * message. Otherwise it scales one value axis per unit from the columns in view, draws the time
 * axis, then the series as vertical min-to-max strokes joined across small gaps, then a legend.
 * The model's Changed signal repaints the widget, and Paint can also draw into a picture file of
 * any size.
 */
#include "ui/history_chart.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include <QDateTime>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include "telemetry/channel_catalogue.h"

namespace tavin1 {

namespace {

QString FromStd(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// 1, 2 or 5 times a power of ten, about `wanted` steps across `span`.
double NiceStep(double span, int wanted) {
  // A span of 37 over 5 steps gives raw 7.4 and power 1; 1, 2 and 5 are too small, so the step is
  // 10. A span of 0.9 over 4 steps gives raw 0.225 and power 0.1, so the step is 0.5.
  const double raw = span / std::max(1, wanted);
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double mantissa : {1.0, 2.0, 5.0}) {
    if (mantissa * power >= raw) return mantissa * power;
  }
  return 10.0 * power;
}

// Time steps a person reads at a glance.
constexpr std::array<std::int64_t, 21> kTimeSteps = {
    1,    2,     5,     10,    15,     30,     60,     120,     300,     600,      900,
    1800, 3600,  7200,  10800, 21600,  43200,  86400,  172800,  604800,  2592000};

// One value axis's range. `any` records whether a finite value has been seen, so the first value
// sets both ends instead of being compared with the 0..1 default.
struct ValueAxis {
  double low = 0;
  double high = 1;
  bool any = false;
};

}  // namespace

QColor HistorySeriesColour(std::size_t channelIndex) {
  static const std::array<QColor, 4> colours = {QColor(0, 70, 200), QColor(200, 30, 30), QColor(0, 140, 60),
                                                QColor(200, 120, 0)};
  return colours[channelIndex % colours.size()];
}

HistoryChart::HistoryChart(HistoryModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setMouseTracking(true);
  setMinimumSize(320, 200);
  setAttribute(Qt::WA_OpaquePaintEvent);
  connect(&model_, &HistoryModel::Changed, this, qOverload<>(&QWidget::update));
}

QRect HistoryChart::PlotArea(const QSize& size) const {
  // With n units, the left side takes ceil(n/2) axis widths and the right side floor(n/2), at
  // least one each, so 3 units give 128 px on the left and 64 on the right. Width and height are
  // held at 1 or more, so the divisions by plot width and height stay defined.
  const int axes = static_cast<int>(model_.Units().size());
  const int left = kAxisWidth * std::max(1, (axes + 1) / 2);
  const int right = kAxisWidth * std::max(1, axes / 2);
  return QRect(left, kTopMargin, std::max(1, size.width() - left - right),
               std::max(1, size.height() - kTopMargin - kTimeAxisHeight));
}

double HistoryChart::FractionAt(int x) const {
  const QRect plot = PlotArea(size());
  // The +0.5 samples the pixel's centre. With a plot starting at 64 and 640 wide, x = 64 gives
  // 0.5/640; positions outside the plot clamp to 0 or 1.
  return std::clamp((x - plot.left() + 0.5) / plot.width(), 0.0, 1.0);
}

void HistoryChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Paint(painter, size());
}

void HistoryChart::Paint(QPainter& painter, const QSize& size) {
  painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
  const QRect plot = PlotArea(size);
  painter.setPen(QColor(160, 160, 160));
  painter.drawRect(plot.adjusted(0, 0, -1, -1));
  const QString* message = nullptr;
  static const QString noChannel = QStringLiteral("Choose a channel");
  static const QString noFrames = QStringLiteral("No archived frames in this span");
  const std::vector<ChannelColumns>* columns = nullptr;
  // Messages are chosen in order: no channel first, then no range (with the model's error if it
  // has one), then a failed column reduction. The time axis is still drawn whenever a range
  // exists.
  if (model_.Channels().empty()) {
    message = &noChannel;
  } else if (!model_.HasRange()) {
    message = model_.Error().isEmpty() ? &noFrames : &model_.Error();
  } else if ((columns = model_.Columns(plot.width())) == nullptr) {
    message = &model_.Error();
  }
  if (model_.HasRange()) DrawTimeAxis(painter, plot);
  if (message != nullptr) {
    painter.setPen(Qt::darkGray);
    painter.drawText(plot, Qt::AlignCenter | Qt::TextWordWrap, *message);
    return;
  }

  // Each unit's axis spans the values of its channels in view.
  const std::vector<std::string> units = model_.Units();
  std::vector<ValueAxis> axes(units.size());
  for (std::size_t c = 0; c < columns->size(); ++c) {
    ValueAxis& axis = axes[static_cast<std::size_t>(model_.UnitIndex(c))];
    for (const MinMaxColumn& column : (*columns)[c].columns) {
      // Empty columns and non-finite extremes are skipped, so a single NaN or infinity cannot
      // stretch the axis.
      if (column.Empty() || !std::isfinite(column.min) || !std::isfinite(column.max)) continue;
      axis.low = axis.any ? std::min(axis.low, column.min) : column.min;
      axis.high = axis.any ? std::max(axis.high, column.max) : column.max;
      axis.any = true;
    }
  }
  const QLocale locale = QLocale::system();
  const QFontMetrics metrics = painter.fontMetrics();
  for (std::size_t u = 0; u < axes.size(); ++u) {
    ValueAxis& axis = axes[u];
    if (!axis.any) axis = {0, 1, false};
    // A flat axis, with all values equal within 1e-9 relative, is widened each way by 5% of its
    // value or at least 1. A constant 3.3 becomes 2.3..4.3, so the later division by high − low
    // stays finite.
    if (axis.high - axis.low < 1e-9 * std::max(1.0, std::abs(axis.high))) {
      const double pad = std::max(1.0, std::abs(axis.high) * 0.05);
      axis.low -= pad;
      axis.high += pad;
    }
    // The aim is about one tick per 50 px, at least two, and the ends are then snapped outward to
    // whole steps. On a 250 px plot, 2.3..4.3 gets step 0.5 and becomes 2..4.5.
    const double step = NiceStep(axis.high - axis.low, std::max(2, plot.height() / 50));
    axis.low = std::floor(axis.low / step) * step;
    axis.high = std::ceil(axis.high / step) * step;
    // The first and third axes on the left, the second and fourth on the right.
    const bool onLeft = u % 2 == 0;
    const int slot = static_cast<int>(u / 2);
    // Axes further out move by kAxisWidth each, so the third axis sits one axis width left of the
    // plot edge.
    const int x = onLeft ? plot.left() - slot * kAxisWidth : plot.right() + 1 + slot * kAxisWidth;
    QColor colour = Qt::black;
    for (std::size_t c = 0; c < columns->size(); ++c) {
      if (static_cast<std::size_t>(model_.UnitIndex(c)) == u) {
        // An axis takes the colour of its first channel only when there are several units; a
        // single axis stays black.
        colour = units.size() > 1 ? HistorySeriesColour(c) : Qt::black;
        break;
      }
    }
    painter.setPen(colour);
    painter.drawLine(x, plot.top(), x, plot.bottom());
    // The half-step slack keeps the top tick despite floating-point drift in the repeated
    // additions. `clean` turns a near-zero sum such as 1e-17 into 0, so the label reads 0.
    for (double value = axis.low; value <= axis.high + step / 2; value += step) {
      const double clean = std::abs(value) < step / 1e6 ? 0.0 : value;
      const int y = plot.bottom() - static_cast<int>(std::lround((clean - axis.low) / (axis.high - axis.low) * (plot.height() - 1)));
      painter.drawLine(onLeft ? x - 4 : x, y, onLeft ? x : x + 4, y);
      // Only the first axis draws horizontal grid lines, so the grids of different units do not
      // overlap.
      if (u == 0) {
        painter.setPen(QColor(235, 235, 235));
        painter.drawLine(plot.left() + 1, y, plot.right() - 1, y);
        painter.setPen(colour);
      }
      const QString label = locale.toString(clean, 'g', 6);
      const QRect box = onLeft ? QRect(x - kAxisWidth + 2, y - 8, kAxisWidth - 8, 16) : QRect(x + 6, y - 8, kAxisWidth - 8, 16);
      painter.drawText(box, (onLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, label);
    }
    const QString unit = units[u].empty() ? QString() : FromStd(units[u]);
    if (!unit.isEmpty()) {
      const QRect box = onLeft ? QRect(x - kAxisWidth + 2, 0, kAxisWidth - 8, kTopMargin - 12)
                               : QRect(x + 6, 0, kAxisWidth - 8, kTopMargin - 12);
      painter.drawText(box, (onLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, unit);
    }
  }

  // Each pixel column from its least to its greatest value, stretched to
  // meet the column before it so a run of frames reads as one line. Frames
  // a few columns apart (a close zoom) are joined while they belong to one
  // pass; a silence longer than a pass's gap stays a gap.
  painter.setClipRect(plot);
  const double secondsPerColumn = static_cast<double>(model_.ViewTo() - model_.ViewFrom()) / plot.width();
  // joinable is how many columns one pass gap spans, at least 1. A 600 s view over 600 columns is
  // 1 s per column, so frames up to kPassGapSeconds columns apart are joined by a line.
  const auto joinable = static_cast<std::size_t>(std::max(1.0, kPassGapSeconds / std::max(secondsPerColumn, 1e-9)));
  std::vector<QLineF> lines;
  for (std::size_t c = 0; c < columns->size(); ++c) {
    const ValueAxis& axis = axes[static_cast<std::size_t>(model_.UnitIndex(c))];
    const double scale = (plot.height() - 1) / (axis.high - axis.low);
    const auto yOf = [&](double value) { return plot.bottom() + 0.5 - (value - axis.low) * scale; };
    const auto xOf = [&](std::size_t i) { return plot.left() + static_cast<double>(i) + 0.5; };
    const std::vector<MinMaxColumn>& series = (*columns)[c].columns;
    lines.clear();
    lines.reserve(series.size());
    std::optional<std::size_t> previous;
    for (std::size_t i = 0; i < series.size(); ++i) {
      const MinMaxColumn& column = series[i];
      if (column.Empty()) continue;
      double low = column.min;
      double high = column.max;
      // Neighbouring columns reach toward each other: the stroke extends down to the previous
      // column's max or up to its min, so a steady run shows no breaks. Columns further apart but
      // within `joinable` get a midpoint-to-midpoint segment instead.
      if (previous && *previous + 1 == i) {
        low = std::min(low, series[*previous].max);
        high = std::max(high, series[*previous].min);
      } else if (previous && i - *previous <= joinable) {
        const MinMaxColumn& before = series[*previous];
        lines.emplace_back(xOf(*previous), yOf((before.min + before.max) / 2), xOf(i), yOf((low + high) / 2));
      }
      // A lone frame still shows: at least one pixel high.
      lines.emplace_back(xOf(i), yOf(low) + 0.5, xOf(i), yOf(high) - 0.5);
      previous = i;
    }
    painter.setPen(QPen(HistorySeriesColour(c), 1.0));
    painter.drawLines(lines.data(), static_cast<int>(lines.size()));
  }
  painter.setClipping(false);

  // Legend, top left inside the plot.
  int legendY = plot.top() + 4;
  for (std::size_t c = 0; c < model_.Channels().size(); ++c) {
    // Legend rows follow the model's channel order, so each text's colour matches its series by
    // index.
    const ChannelInfo& info = ChannelCatalogue()[static_cast<std::size_t>(model_.Channels()[c])];
    QString text = FromStd(info.caption);
    if (!info.unit.empty()) text += QStringLiteral(" (%1)").arg(FromStd(info.unit));
    const QRect box(plot.left() + 6, legendY, metrics.horizontalAdvance(text) + 4, metrics.height());
    painter.fillRect(box, QColor(255, 255, 255, 200));
    painter.setPen(HistorySeriesColour(c));
    painter.drawText(box.adjusted(2, 0, 0, 0), Qt::AlignLeft, text);
    legendY += metrics.height();
  }
}

void HistoryChart::DrawTimeAxis(QPainter& painter, const QRect& plot) {
  const std::int64_t from = model_.ViewFrom();
  const std::int64_t to = model_.ViewTo();
  const double width = static_cast<double>(to - from);
  // The smallest step giving at most one label per 120 px (at least two labels) is used, or the
  // 30-day step when none is that coarse. A 6-hour view on a 960 px plot wants 8 labels: 1800 s
  // gives 12, 3600 s gives 6, so the step is 3600 s.
  const int wanted = std::max(2, plot.width() / 120);
  std::int64_t step = kTimeSteps.back();
  for (std::int64_t candidate : kTimeSteps) {
    if (width / static_cast<double>(candidate) <= wanted) {
      step = candidate;
      break;
    }
  }
  // Steps of whole days and more start at midnight UTC.
  const std::int64_t first = (from / step + (from % step > 0 ? 1 : 0)) * step;
  painter.setPen(Qt::black);
  const QString timeFormat = step < 60 ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm");
  for (std::int64_t t = first; t < to; t += step) {
    const int x = plot.left() + static_cast<int>(std::floor((t - from) / width * plot.width()));
    painter.setPen(QColor(235, 235, 235));
    painter.drawLine(x, plot.top() + 1, x, plot.bottom() - 1);
    painter.setPen(Qt::black);
    painter.drawLine(x, plot.bottom(), x, plot.bottom() + 4);
    const QDateTime when = QDateTime::fromSecsSinceEpoch(t, Qt::UTC);
    // Steps of a day or more show only the date; shorter steps show the time over the date, with
    // seconds only below a minute.
    const QString label = step >= 86400 ? when.toString(QStringLiteral("yyyy-MM-dd"))
                                        : when.toString(timeFormat) + u'\n' + when.toString(QStringLiteral("yyyy-MM-dd"));
    painter.drawText(QRect(x - 60, plot.bottom() + 5, 120, kTimeAxisHeight - 5), Qt::AlignHCenter | Qt::AlignTop, label);
  }
  painter.drawText(QRect(plot.right() - 40, plot.bottom() + 5, 40 + kAxisWidth, kTimeAxisHeight - 5),
                   Qt::AlignRight | Qt::AlignBottom, QStringLiteral("UTC"));
}

void HistoryChart::ShowHover(const QPoint& at) {
  // Outside the plot the hover text becomes empty. HoverChanged fires only on a change, while the
  // tool tip is refreshed at each move so it follows the pointer.
  const QString text = PlotArea(size()).contains(at) ? model_.HoverText(FractionAt(at.x())) : QString();
  if (text != hoverText_) {
    hoverText_ = text;
    emit HoverChanged(text);
  }
  if (text.isEmpty()) {
    QToolTip::hideText();
  } else {
    QToolTip::showText(mapToGlobal(at), text, this);
  }
}

void HistoryChart::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragging_ = true;
  dragX_ = event->position().toPoint().x();
  setCursor(Qt::ClosedHandCursor);
}

void HistoryChart::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (dragging_) {
    const int moved = at.x() - dragX_;
    if (moved != 0) {
      // Dragging the frames to the right shows earlier ones.
      model_.PanBy(-static_cast<double>(moved) / PlotArea(size()).width());
      dragX_ = at.x();
    }
    return;
  }
  ShowHover(at);
}

void HistoryChart::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragging_ = false;
  unsetCursor();
}

void HistoryChart::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint at = event->position().toPoint();
  if (PlotArea(size()).contains(at)) emit FrameChosen(FractionAt(at.x()));
}

void HistoryChart::wheelEvent(QWheelEvent* event) {
  // Each 120 units of angle delta is one notch, and deltas below 120 give 0 and are left
  // unaccepted. Two notches forward zoom by 0.8² = 0.64 around the pointer; each notch back uses
  // 1.25.
  const int steps = event->angleDelta().y() / 120;
  if (steps == 0) return;
  model_.ZoomAt(FractionAt(event->position().toPoint().x()), std::pow(kWheelZoom, steps));
  event->accept();
}

void HistoryChart::leaveEvent(QEvent*) {
  // Leaving clears the hover only when something was shown, so an empty HoverChanged is not sent
  // twice.
  if (hoverText_.isEmpty()) return;
  hoverText_.clear();
  emit HoverChanged(hoverText_);
}

}  // namespace tavin1
