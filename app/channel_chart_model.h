#pragma once

#include <QObject>
#include <QString>

#include "telemetry/record_store.h"
#include "telemetry/value_format.h"
#include "app/channel_chart.h"

namespace tavin1 {

// Which rows of the chart are shown: all of them, or a closer look at a
// stretch of at least kMinimumRows.
class ChartZoom {
 public:
  static constexpr int kMinimumRows = 4;

  bool IsZoomed() const { return last_ >= 0; }
  int First() const { return IsZoomed() ? first_ : 0; }
  // With `rows` rows drawn.
  int Last(int rows) const { return IsZoomed() ? last_ : rows - 1; }

  void Reset() { first_ = 0, last_ = -1; }
  // Rows `a` to `b`, either way round, widened to the minimum.
  void Select(int a, int b, int rows);
  // Each step halves (in) or doubles (out) the rows shown, keeping `row`
  // where it stands; out to all rows, which ends the closer look.
  void Wheel(int row, int steps, int rows);

 private:
  void Set(int first, int last, int rows);

  int first_ = 0;
  int last_ = -1;
};

// The chart of one channel over all stored frames: the stored number of
// each frame (not the text of its box), labelled with the time of day the
// frame was received, as bars or as a line. The value axis is titled with
// the channel's unit and labelled with the region's decimal separator; the
// date channel's with date-time texts.
class ChannelChartModel final : public QObject, public ChartListener {
  Q_OBJECT

 public:
  static constexpr int kMaxLabels = 40;

  // `store`, `chart` and the date formatter of `context` must outlive the
  // model; without a date formatter dates read as "yyyy-MM-dd HH:mm:ss".
  ChannelChartModel(const RecordStore& store, DisplayContext context, ChannelChart& chart,
                    QObject* parent = nullptr);
  ChannelChartModel(const RecordStore& store, char decimalSeparator, ChannelChart& chart,
                    QObject* parent = nullptr)
      : ChannelChartModel(store, DisplayContext{decimalSeparator, nullptr}, chart, parent) {}
  ~ChannelChartModel() override { chart_.SetListener(nullptr); }

  // Above 40 rows only every d-th row is labelled, d = rows / 40 with
  // halves to the even neighbour; up to 40 rows each one is.
  static int LabelStep(int rows);
  // Characters 12 to 19 of the receive time: the time of day.
  static QString RowLabel(const TelemetryRecord& record);
  // The row labels of rows `first` to `last`: every LabelStep-th from the
  // first, each a time of day, with the date in front where it differs from
  // the label before.
  static std::vector<tavin1::RowLabel> AxisLabels(const RecordStore& store, int first, int last);
  // A value axis label: the number with as many decimals as `step` needs.
  static QString NumberText(double value, double step, char decimalSeparator);
  // The distance between value axis labels for about `span` / 5: 1, 2 or 5
  // times a power of ten; for dates whole seconds, minutes, hours, days.
  static double TickStep(double span, ValueAxisKind kind);

  void SetBarsTicked(bool ticked) { barsTicked_ = ticked; }
  bool BarsTicked() const { return barsTicked_; }

  // Keeps a closer look while the rows stay or grow (frames received live);
  // fewer rows show them all, as does ForgetZoom at a new load.
  void DrawChannelChart(int channel);
  // The frame the scroll bar is on, marked when the chart holds it.
  void SetMarkerSlot(int slot);

  int Channel() const { return channel_; }
  const ChartData& Data() const { return data_; }
  const ChartRange& Range() const { return range_; }
  const ChartZoom& Zoom() const { return zoom_; }

  // The closer looks, as the mouse and the keys ask for them.
  void ZoomTo(int firstRow, int lastRow);
  void ZoomOut();
  // Forgets the closer look without drawing (a new load begins).
  void ForgetZoom() { zoom_.Reset(); }

  QString RowToolTip(int row) const override;
  void OnRowClicked(int row) override;
  void OnRowsSelected(int first, int last) override { ZoomTo(first, last); }
  void OnWheel(int row, int steps) override;
  void OnZoomOut() override { ZoomOut(); }
  void OnSaveImageRequested() override { emit SaveImageRequested(); }

 signals:
  // The user picked a frame on the chart.
  void FrameRequested(int slot);
  void SaveImageRequested();

 private:
  void ApplyMarker();
  void ShowZoom();
  int Rows() const { return static_cast<int>(data_.values.size()); }
  std::vector<ChartData::Tick> ValueTicks() const;

  const RecordStore& store_;
  DisplayContext context_;
  ChannelChart& chart_;
  bool barsTicked_ = true;
  int channel_ = 0;
  int markerSlot_ = 0;
  ChartData data_;
  ChartRange range_;
  ChartZoom zoom_;
};

}  // namespace tavin1
