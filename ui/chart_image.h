#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QWidget>

#include "app/channel_chart.h"
#include "export/write_guard.h"

namespace tavin1 {

// Where "Save chart as PNG/SVG…" writes, or nothing when the user cancels;
// a function object so that tests can answer instead of a dialog.
using ChooseChartImageFile = std::function<std::optional<QString>()>;

// Qt's save dialog: "PNG image (*.png)" preselected, then "SVG image (*.svg)".
ChooseChartImageFile SystemChartImageDialog(QWidget* parent);

// The file the picture goes to: a name ending in ".svg" (any letter case)
// is written as SVG, any other as PNG, and one not ending in ".png" or
// ".svg" gets ".png" added, so a chosen log is never written over.
QString ChartImagePath(const QString& chosen);
ChartImageFormat ChartImageFormatOf(const QString& path);

// Writes the chart to `chosen` in one step (no partial file is left), as the
// exports write, never over a file `logsToKeep` keeps, and gives the status
// line's words: "<path> has been written" or "<path> has not been written:
// <reason>".
QString SaveChartImage(ChannelChart& chart, const QString& chosen, const WriteGuard& logsToKeep = {});

}  // namespace tavin1
