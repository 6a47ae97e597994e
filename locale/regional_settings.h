#pragma once

#include <memory>

#include <QLocale>

#include "telemetry/time_conversions.h"

namespace tavin1 {

// The two things the decoder takes from the user's region: the decimal
// separator of the value boxes and chart, and the date-and-time text.
struct RegionalSettings {
  char decimalSeparator = '.';
  std::unique_ptr<DateTimeFormatter> dateFormatter;  // writes UTF-8
};

RegionalSettings RegionalSettingsFor(const QLocale& locale);

}  // namespace tavin1
