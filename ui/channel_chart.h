#pragma once

#include <QString>
#include <vector>

namespace tavin1 {

enum class ChartStyle { Bars, Line };

// One drawing of a channel: row r is stored frame r + 1.
struct ChartData {
  ChartStyle style = ChartStyle::Bars;
  std::vector<double> values;  // NaN where the frame holds no value
  std::vector<QString> labels;  // may repeat: each row keeps its own label
  int labelStep = 1;            // every labelStep-th row, from the first, is labelled
};

// Told what the user points at on the chart.
class ChartListener {
 public:
  virtual ~ChartListener() = default;
  virtual QString RowToolTip(int row) const = 0;
  virtual void OnRowClicked(int row) = 0;
};

// The drawing surface. Everything the window asks of a chart library goes
// through here, so that another library means another implementation of
// this class and nothing else.
class ChannelChart {
 public:
  virtual ~ChannelChart() = default;
  virtual void Draw(const ChartData& data) = 0;
  // The row the frame view is on; -1 for none.
  virtual void SetMarker(int row) = 0;
  virtual void SetListener(ChartListener* listener) = 0;
};

}  // namespace tavin1
