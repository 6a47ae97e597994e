#pragma once

#include <vector>

#include <QString>

QT_BEGIN_NAMESPACE
class QIODevice;
QT_END_NAMESPACE

namespace tavin1 {

enum class ChartStyle { Bars, Line };

// What the value axis is labelled with: plain numbers, or date-time texts
// for a channel holding seconds since 1970.
enum class ValueAxisKind { Number, DateTime };

// One drawing of a channel: row r is stored frame r + 1.
struct ChartData {
  ChartStyle style = ChartStyle::Bars;
  std::vector<double> values;   // NaN where the frame holds no value
  std::vector<QString> labels;  // each row's time of day; may repeat
  QString unit;                 // the value axis title; empty for none
  ValueAxisKind valueAxis = ValueAxisKind::Number;
  // The value axis runs from the first tick to the last, each labelled.
  struct Tick {
    double value;
    QString text;
  };
  std::vector<Tick> valueTicks;
};

// A label under the row axis.
struct RowLabel {
  int row;
  QString text;
  friend bool operator==(const RowLabel&, const RowLabel&) = default;
};

// The rows shown, first to last, and the labels under them.
struct ChartRange {
  int first = 0;
  int last = -1;
  std::vector<RowLabel> labels;
};

enum class ChartImageFormat { Png, Svg };

// Told what the user points at or asks for on the chart.
class ChartListener {
 public:
  virtual ~ChartListener() = default;
  virtual QString RowToolTip(int row) const = 0;
  virtual void OnRowClicked(int row) = 0;
  // A rubber band drawn over rows `first` to `last`.
  virtual void OnRowsSelected(int first, int last) = 0;
  // The wheel turned over `row`: positive steps in, negative out.
  virtual void OnWheel(int row, int steps) = 0;
  // A right click on a closer look, or Escape.
  virtual void OnZoomOut() = 0;
  // "Save chart as PNG/SVG…" in the context menu.
  virtual void OnSaveImageRequested() = 0;
};

// The drawing surface. Everything the window asks of a chart library goes
// through here, so that another library means another implementation of
// this class and nothing else.
class ChannelChart {
 public:
  virtual ~ChannelChart() = default;
  virtual void Draw(const ChartData& data, const ChartRange& range) = 0;
  // Another range of the rows drawn last.
  virtual void ShowRange(const ChartRange& range) = 0;
  // The row the frame view is on; -1 for none.
  virtual void SetMarker(int row) = 0;
  virtual void SetListener(ChartListener* listener) = 0;
  // What the picture says above the chart: the channel, and the log the
  // frames came from.
  virtual void SetPictureCaption(const QString& channel, const QString& log) = 0;
  // The chart as it stands, as a picture under its caption; false when it
  // could not be written.
  virtual bool WriteImage(QIODevice& device, ChartImageFormat format) = 0;
};

}  // namespace tavin1
