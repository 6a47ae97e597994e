#pragma once

#include <QObject>
#include <QString>

#include "telemetry/record_store.h"
#include "ui/channel_chart.h"

namespace tavin1 {

// The chart of one channel over all stored frames: the stored number of
// each frame (not the text of its box), labelled with the time of day the
// frame was received, as bars or as a line.
class ChannelChartModel final : public QObject, public ChartListener {
  Q_OBJECT

 public:
  static constexpr int kMaxLabels = 40;

  // `store` and `chart` must outlive the model.
  ChannelChartModel(const RecordStore& store, char decimalSeparator, ChannelChart& chart,
                    QObject* parent = nullptr);
  ~ChannelChartModel() override { chart_.SetListener(nullptr); }

  // Above 40 rows only every d-th row is labelled, d = rows / 40 with
  // halves to the even neighbour; up to 40 rows each one is.
  static int LabelStep(int rows);
  // Characters 12 to 19 of the receive time: the time of day.
  static QString RowLabel(const TelemetryRecord& record);

  void SetBarsTicked(bool ticked) { barsTicked_ = ticked; }
  bool BarsTicked() const { return barsTicked_; }

  void DrawChannelChart(int channel);
  // The frame the scroll bar is on, marked when the chart holds it.
  void SetMarkerSlot(int slot);

  int Channel() const { return channel_; }
  const ChartData& Data() const { return data_; }

  QString RowToolTip(int row) const override;
  void OnRowClicked(int row) override;

 signals:
  // The user picked a frame on the chart.
  void FrameRequested(int slot);

 private:
  void ApplyMarker();

  const RecordStore& store_;
  char decimalSeparator_;
  ChannelChart& chart_;
  bool barsTicked_ = true;
  int channel_ = 0;
  int markerSlot_ = 0;
  ChartData data_;
};

}  // namespace tavin1
