#pragma once

#include <functional>
#include <optional>

#include <QString>

#include "ui/channel_chart.h"

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

namespace tavin1 {

// Where "Save chart as PNG/SVG…" writes, or nothing when the user cancels,
// asked with `proposed` as the name offered; a function object so that
// tests can answer instead of a dialog.
using ChooseChartImageFile = std::function<std::optional<QString>(const QString& proposed)>;

// Qt's save dialog: "PNG image (*.png)" preselected, then "SVG image (*.svg)";
// it opens on ChartImageDialogStart(proposed).
ChooseChartImageFile SystemChartImageDialog(QWidget* parent);

// The name offered: `pictureFolder` (a prefix, joined as the screenshot's
// is) + the log's file name up to its last dot + "-" + the channel number +
// ".png", such as "/home/op/Pictures/pass12-32.png"; "chart" stands for the
// log before any was loaded, and no channel adds no number.
QString ProposedChartImagePath(const QString& pictureFolder, const QString& currentInputFile, int channel);

// Where the save dialog opens: `proposed` when its folder exists, otherwise
// the same file name in the home folder. A dialog handed a folder that does
// not exist takes its last part for the file name (a file called "Pictures").
QString ChartImageDialogStart(const QString& proposed);

// The file the picture goes to: a name ending in ".svg" (any letter case)
// is written as SVG, any other as PNG, and one not ending in ".png" or
// ".svg" gets ".png" added, so a chosen log is never written over.
QString ChartImagePath(const QString& chosen);
ChartImageFormat ChartImageFormatOf(const QString& path);

// Writes the chart to `chosen` in one step (no partial file is left) and
// gives the status line's words: "<path> has been written" or
// "<path> has not been written: <reason>".
QString SaveChartImage(ChannelChart& chart, const QString& chosen);

}  // namespace tavin1
