/*
 * Builds the texts the window shows about a single value and a single frame, writing numbers with
 * the decimal separator it is given.
 */
#include "app/value_details.h"

#include <string>

#include "export/csv_writer.h"
#include "telemetry/value_format.h"

namespace tavin1 {

QString ValueToolTip(const QString& caption, const QString& shownText, const ChannelValue& value,
                     DisplayFormat format, char decimalSeparator) {
  QString tip = caption + u'\n' + shownText;
  if (value.IsEmpty()) return tip;
  const std::string number = PlainText(value, decimalSeparator);
  const QString digits = QString::fromLatin1(number.data(), static_cast<qsizetype>(number.size()));
  // A value that is not an integer always gets "Stored value". An integer gets "Decimal value"
  // only for the hexadecimal and date formats, whose text does not show the number, and "Raw
  // integer" otherwise.
  if (!value.IsInteger()) return tip + QStringLiteral("\nStored value: ") + digits;
  const bool hidden = format == DisplayFormat::Hexadecimal || format == DisplayFormat::Date;
  return tip + (hidden ? QStringLiteral("\nDecimal value: ") : QStringLiteral("\nRaw integer: ")) + digits;
}

QByteArray FrameCsvLine(const TelemetryRecord& record, char decimalSeparator) {
  std::string line;
  // The line is appended to an empty string, so the result holds this record's line alone.
  AppendCsvRecordLine(line, record, decimalSeparator);
  return QByteArray(line.data(), static_cast<qsizetype>(line.size()));
}

}  // namespace tavin1
