/*
 * Builds the data, value-axis ticks and row labels for the chart of one channel, and keeps the
 * zoom window over its rows. DrawChannelChart reads every stored record into one value per row
 * (NaN where the channel is empty) and a time-of-day label. It derives ticks from the finite
 * values and hands the data and the visible range to the chart. ChartZoom decides which rows that
 * range covers, and the zoom calls send a new range only when it actually changed. Chart rows
 * count from 0 and store slots from 1, so every lookup adds one.
 */
#include "app/channel_chart_model.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "telemetry/channel_catalogue.h"
#include "telemetry/time_conversions.h"

namespace tavin1 {
namespace {

QString Latin1(std::string_view text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }

// The date part of a receive time, "" when it is too short to hold one.
std::string_view DateOf(const TelemetryRecord& record) {
  const std::string_view time = record.receiveTime;
  // More than 11 characters are required, so a time holding only a date yields no date either.
  return time.size() > 11 ? time.substr(0, 10) : std::string_view();
}

const DateTimeFormatter& FallbackDates() {
  // Built once on first use and shared by every model that has no date formatter.
  static const PatternDateTimeFormatter formatter("yyyy-MM-dd HH:mm:ss");
  return formatter;
}

}  // namespace

void ChartZoom::Set(int first, int last, int rows) {
  // The span is widened to kMinimumRows and capped at rows. For example, first 8, last 9 and rows
  // 10 give span 4, so first is clamped to 6 and last becomes 9.
  const int span = std::min(std::max(last - first + 1, kMinimumRows), rows);
  // A span covering every row is no closer look, so the zoom is cleared instead.
  if (rows <= 0 || span >= rows) {
    Reset();
    return;
  }
  first = std::clamp(first, 0, rows - span);
  first_ = first;
  last_ = first + span - 1;
}

void ChartZoom::Select(int a, int b, int rows) {
  if (a > b) std::swap(a, b);
  const int missing = kMinimumRows - (b - a + 1);
  // A short selection is widened around its middle: a 5 and b 6 give missing 2, so a becomes 4 and
  // b becomes 7.
  if (missing > 0) a -= missing / 2, b = a + kMinimumRows - 1;
  Set(a, b, rows);
}

void ChartZoom::Wheel(int row, int steps, int rows) {
  if (rows <= 0 || steps == 0) return;
  const int first = First();
  const int span = Last(rows) - first + 1;
  row = std::clamp(row, first, first + span - 1);
  // Each step in halves the span and each step out doubles it; steps are positive inward.
  const double factor = std::pow(2.0, -steps);
  const int newSpan = static_cast<int>(std::clamp<double>(std::lround(span * factor), kMinimumRows, rows));
  // Zooming in at the minimum span changes nothing, so the call stops before moving the window.
  if (newSpan == span && steps > 0) return;  // as close as it goes
  // The row keeps its place across the width: a row at the right edge stays there.
  const double place = (row - first + 0.5) / span;
  // With 100 rows unzoomed, row 99 and one step in, the place is 0.995 and the new span 50, so
  // newFirst is lround(49.75) = 50 and the window shows rows 50 to 99.
  const int newFirst = static_cast<int>(std::lround(row + 0.5 - place * newSpan));
  Set(newFirst, newFirst + newSpan - 1, rows);
}

ChannelChartModel::ChannelChartModel(const RecordStore& store, DisplayContext context, ChannelChart& chart,
                                     QObject* parent)
    : QObject(parent), store_(store), context_(context), chart_(chart) {
  chart_.SetListener(this);
}

int ChannelChartModel::LabelStep(int rows) {
  if (rows <= kMaxLabels) return 1;
  // Rounds halves to even under the default rounding mode: 100 rows give 2.5, so the step is 2.
  return static_cast<int>(std::nearbyint(static_cast<double>(rows) / kMaxLabels));
}

QString ChannelChartModel::RowLabel(const TelemetryRecord& record) {
  const std::string& time = record.receiveTime;
  if (time.size() <= 11) return {};
  return Latin1(std::string_view(time).substr(11, 8));
}

std::vector<RowLabel> ChannelChartModel::AxisLabels(const RecordStore& store, int first, int last) {
  std::vector<tavin1::RowLabel> labels;
  const int step = LabelStep(last - first + 1);
  std::string_view previousDate;
  // Labels start at `first` and step by LabelStep; a missing slot ends the list early.
  for (int row = first; row <= last; row += step) {
    const TelemetryRecord* record = store.Slot(row + 1);
    if (record == nullptr) break;
    const std::string_view date = DateOf(*record);
    QString text = RowLabel(*record);
    // The date is put in front only after the first label and only when it differs from the label
    // before, so the first label of a day carries it.
    if (!labels.empty() && date != previousDate && !date.empty()) text = Latin1(date) + u' ' + text;
    previousDate = date;
    labels.push_back({row, std::move(text)});
  }
  return labels;
}

QString ChannelChartModel::NumberText(double value, double step, char decimalSeparator) {
  // Decimals follow the step's order of magnitude: step 0.2 gives 1 decimal, 0.05 gives 2, and
  // steps of 1 or more give 0. The small epsilon keeps 0.1 at 1 decimal despite rounding in log10.
  const int decimals = step >= 1 || step <= 0 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
  QString text = QString::number(value, 'f', decimals);
  // A tick computed as -0.0000001 must not read "-0".
  if (text.startsWith(u'-') && text.mid(1).count(u'0') + text.count(u'.') == text.size() - 1) text.remove(0, 1);
  if (decimalSeparator != '.') text.replace(u'.', QChar::fromLatin1(decimalSeparator));
  return text;
}

double ChannelChartModel::TickStep(double span, ValueAxisKind kind) {
  const double wanted = span / 5;
  // A zero, negative, NaN or infinite span falls back to a step of 1.
  if (!(wanted > 0) || !std::isfinite(wanted)) return 1;
  if (kind == ValueAxisKind::DateTime) {
    static constexpr double kSteps[] = {1,    2,    5,     10,    15,    30,    60,     120,    300,
                                        600,  900,  1800,  3600,  7200,  10800, 21600,  43200,  86400,
                                        172800, 604800};
    for (double step : kSteps) {
      // Takes the smallest fixed step at least a fifth of the span: a span of 1000 gives 200, so
      // the step is 300.
      if (step >= wanted) return step;
    }
    // Longer than weeks: whole days, in the decimal steps below.
    return 86400 * TickStep(span / 86400, ValueAxisKind::Number);
  }
  const double magnitude = std::pow(10.0, std::floor(std::log10(wanted)));
  const double normal = wanted / magnitude;
  // For example, span 37 gives wanted 7.4 and a step of 10, while span 12 gives wanted 2.4 and a
  // step of 2.
  return (normal < 1.5 ? 1 : normal < 3 ? 2 : normal < 7 ? 5 : 10) * magnitude;
}

std::vector<ChartData::Tick> ChannelChartModel::ValueTicks() const {
  // Bars stand on zero, so zero is always on the axis.
  const bool bars = data_.style == ChartStyle::Bars;
  double low = bars ? 0.0 : INFINITY;
  double high = bars ? 0.0 : -INFINITY;
  for (double value : data_.values) {
    if (!std::isfinite(value)) continue;
    low = std::min(low, value);
    high = std::max(high, value);
  }
  // With no finite value the axis falls back to 0 to 1.
  if (!std::isfinite(low) || !std::isfinite(high)) low = 0, high = 1;
  if (low == high) {
    // A flat series is padded by 10% of its value, or by 1 around zero: all values 5 give 4.5 to
    // 5.5, a step of 0.2 and ticks from 4.4 to 5.6.
    const double pad = low == 0 ? 1.0 : std::abs(low) * 0.1;
    low -= pad;
    high += pad;
  }
  const double step = TickStep(high - low, data_.valueAxis);
  const double first = std::floor(low / step);
  const double last = std::ceil(high / step);
  std::vector<ChartData::Tick> ticks;
  for (double n = first; n <= last; ++n) {
    const double value = n * step;
    QString text;
    if (data_.valueAxis == ValueAxisKind::DateTime) {
      const DateTimeFormatter& dates = context_.dateFormatter ? *context_.dateFormatter : FallbackDates();
      // A value that UnixSecondsToDate cannot convert keeps its tick with empty text.
      if (const auto date = UnixSecondsToDate(value)) text = QString::fromUtf8(dates.Format(*date));
    } else {
      text = NumberText(value, step, context_.decimalSeparator);
    }
    ticks.push_back({value, std::move(text)});
  }
  return ticks;
}

void ChannelChartModel::DrawChannelChart(int channel) {
  channel_ = channel;
  // Read before data_ is refilled, so a redraw can tell whether rows were lost.
  const int rowsBefore = Rows();
  const int rows = store_.RecordCount();
  const ChannelInfo& info = ChannelCatalogue()[static_cast<std::size_t>(channel)];
  data_.style = barsTicked_ ? ChartStyle::Bars : ChartStyle::Line;
  data_.unit = Latin1(info.unit);
  data_.valueAxis = info.format == DisplayFormat::Date ? ValueAxisKind::DateTime : ValueAxisKind::Number;
  data_.values.clear();
  data_.labels.clear();
  data_.values.reserve(static_cast<std::size_t>(rows));
  data_.labels.reserve(static_cast<std::size_t>(rows));
  for (int slot = 1; slot <= rows; ++slot) {
    const TelemetryRecord* record = store_.Slot(slot);
    // A missing slot ends the data early, so Rows() can be below RecordCount().
    if (record == nullptr) break;
    const ChannelValue& value = record->channels[static_cast<std::size_t>(channel)];
    // Empty channels become NaN, which ValueTicks skips and the chart can leave blank.
    data_.values.push_back(value.IsEmpty() ? std::numeric_limits<double>::quiet_NaN() : value.Number());
    data_.labels.push_back(RowLabel(*record));
  }
  data_.valueTicks = ValueTicks();
  // Frames received live add rows and keep the look; fewer rows are other frames.
  if (Rows() < rowsBefore) zoom_.Reset();
  range_ = {zoom_.First(), zoom_.Last(Rows()), AxisLabels(store_, zoom_.First(), zoom_.Last(Rows()))};
  chart_.Draw(data_, range_);
  ApplyMarker();
}

void ChannelChartModel::ShowZoom() {
  const int first = zoom_.First();
  const int last = zoom_.Last(Rows());
  // The chart is told only when the visible range actually changed.
  if (first == range_.first && last == range_.last) return;
  range_ = {first, last, AxisLabels(store_, first, last)};
  chart_.ShowRange(range_);
}

void ChannelChartModel::ZoomTo(int firstRow, int lastRow) {
  zoom_.Select(firstRow, lastRow, Rows());
  ShowZoom();
}

void ChannelChartModel::ZoomOut() {
  zoom_.Reset();
  ShowZoom();
}

void ChannelChartModel::OnWheel(int row, int steps) {
  zoom_.Wheel(row, steps, Rows());
  ShowZoom();
}

void ChannelChartModel::SetMarkerSlot(int slot) {
  markerSlot_ = slot;
  ApplyMarker();
}

void ChannelChartModel::ApplyMarker() {
  // Slot 0, the initial value, maps to row -1, which removes the marker; so does a slot beyond the
  // drawn rows.
  const int row = markerSlot_ - 1;
  chart_.SetMarker(row >= 0 && row < Rows() ? row : -1);
}

QString ChannelChartModel::RowToolTip(int row) const {
  const TelemetryRecord* record = store_.Slot(row + 1);
  if (record == nullptr || row < 0 || row >= Rows()) return {};
  const ChannelInfo& info = ChannelCatalogue()[static_cast<std::size_t>(channel_)];
  // The tooltip shows the channel's formatted text, while the chart plots its stored number.
  const std::string value = PlainText(record->channels[static_cast<std::size_t>(channel_)], context_.decimalSeparator);
  QString text = QStringLiteral("#%1\nRX Time: %2\n%3: %4")
                     .arg(row + 1)
                     .arg(Latin1(record->receiveTime), Latin1(info.caption),
                          QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
  if (!info.unit.empty()) text += u' ' + Latin1(info.unit);
  return text;
}

void ChannelChartModel::OnRowClicked(int row) {
  if (row < 0 || row >= Rows()) return;
  // The chart's 0-based row is turned back into the store's 1-based slot.
  emit FrameRequested(row + 1);
}

}  // namespace tavin1
