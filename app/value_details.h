#pragma once

#include <QByteArray>
#include <QString>

#include "telemetry/channel_catalogue.h"
#include "telemetry/record_store.h"

namespace tavin1 {

// A value box's tool tip: the caption, the whole text shown, then the stored
// number: "Raw integer: 800" for integer channels, "Decimal value: 92254"
// for the hexadecimal and date channels, whose text hides the number, and
// "Stored value: 7.5123" (up to 15 significant digits) for the channels
// stored as doubles. The number line is left out for an empty value.
QString ValueToolTip(const QString& caption, const QString& shownText, const ChannelValue& value,
                     DisplayFormat format, char decimalSeparator);

// The frame's line as "Write CSV File" writes it, CR LF included.
QByteArray FrameCsvLine(const TelemetryRecord& record, char decimalSeparator);

}  // namespace tavin1
