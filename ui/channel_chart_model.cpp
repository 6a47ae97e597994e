/*
 * Builds the chart of one channel over every stored frame and passes it to a ChannelChart. Each
 * stored record gives one value, which is NaN when empty, and one time-of-day label. The model
 * listens to the chart: tooltips and clicks arrive as rows, which are turned into 1-based slots
 * and emitted as FrameRequested. The marker follows the frame view's slot and is shown only when
 * that slot falls inside the drawn rows, so ApplyMarker runs again after each redraw.
 */
#include "ui/channel_chart_model.h"

#include <cmath>
#include <limits>

#include "telemetry/channel_catalogue.h"
#include "telemetry/value_format.h"

namespace tavin1 {

ChannelChartModel::ChannelChartModel(const RecordStore& store, char decimalSeparator, ChannelChart& chart,
                                     QObject* parent)
    : QObject(parent), store_(store), decimalSeparator_(decimalSeparator), chart_(chart) {
  // The destructor clears this pointer again, so the chart never calls back into a destroyed
  // model.
  chart_.SetListener(this);
}

int ChannelChartModel::LabelStep(int rows) {
  if (rows <= kMaxLabels) return 1;
  // nearbyint under the default rounding mode sends halves to the even neighbour. Example: 100
  // rows gives 2.5 and a step of 2; 60 rows gives 1.5 and also 2.
  return static_cast<int>(std::nearbyint(static_cast<double>(rows) / kMaxLabels));
}

QString ChannelChartModel::RowLabel(const TelemetryRecord& record) {
  const std::string& time = record.receiveTime;
  // A receive time of 11 characters or fewer gives an empty label. A longer but short time gives
  // whatever follows index 11, up to 8 characters.
  if (time.size() <= 11) return {};
  const std::string_view ofDay = std::string_view(time).substr(11, 8);
  return QString::fromLatin1(ofDay.data(), static_cast<qsizetype>(ofDay.size()));
}

void ChannelChartModel::DrawChannelChart(int channel) {
  channel_ = channel;
  const int rows = store_.RecordCount();
  data_.style = barsTicked_ ? ChartStyle::Bars : ChartStyle::Line;
  data_.labelStep = LabelStep(rows);
  data_.values.clear();
  data_.labels.clear();
  data_.values.reserve(static_cast<std::size_t>(rows));
  data_.labels.reserve(static_cast<std::size_t>(rows));
  for (int slot = 1; slot <= rows; ++slot) {
    const TelemetryRecord* record = store_.Slot(slot);
    // Stops at the first slot without a record, so values and labels may hold fewer than
    // RecordCount rows.
    if (record == nullptr) break;
    const ChannelValue& value = record->channels[static_cast<std::size_t>(channel)];
    data_.values.push_back(value.IsEmpty() ? std::numeric_limits<double>::quiet_NaN() : value.Number());
    data_.labels.push_back(RowLabel(*record));
  }
  chart_.Draw(data_);
  ApplyMarker();
}

void ChannelChartModel::SetMarkerSlot(int slot) {
  markerSlot_ = slot;
  ApplyMarker();
}

void ChannelChartModel::ApplyMarker() {
  const int row = markerSlot_ - 1;
  // Slots count from 1 and rows from 0. Slot 0, or a slot past the drawn rows, gives -1, so no
  // marker is shown.
  chart_.SetMarker(row >= 0 && row < static_cast<int>(data_.values.size()) ? row : -1);
}

QString ChannelChartModel::RowToolTip(int row) const {
  const TelemetryRecord* record = store_.Slot(row + 1);
  if (record == nullptr || row < 0 || row >= static_cast<int>(data_.values.size())) return {};
  const ChannelInfo& info = ChannelCatalogue()[static_cast<std::size_t>(channel_)];
  const std::string value = PlainText(record->channels[static_cast<std::size_t>(channel_)], decimalSeparator_);
  QString text = QStringLiteral("#%1\nRX Time: %2\n%3: %4")
                     .arg(row + 1)
                     .arg(QString::fromLatin1(record->receiveTime.data(),
                                              static_cast<qsizetype>(record->receiveTime.size())),
                          QString::fromLatin1(info.caption.data(), static_cast<qsizetype>(info.caption.size())),
                          QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
  if (!info.unit.empty()) {
    text += u' ' + QString::fromLatin1(info.unit.data(), static_cast<qsizetype>(info.unit.size()));
  }
  return text;
}

void ChannelChartModel::OnRowClicked(int row) {
  if (row < 0 || row >= static_cast<int>(data_.values.size())) return;
  // Adds 1 to turn the chart's 0-based row into the store's 1-based slot.
  emit FrameRequested(row + 1);
}

}  // namespace tavin1
