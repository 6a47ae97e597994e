#pragma once

#include <QLocale>
#include <QString>
#include <memory>

#include "telemetry/time_conversions.h"

namespace tavin1 {

// The number and date forms of the user's locale, shared by the window and
// the batch tool so both write the same texts. QLocale::system() follows
// LC_ALL, LC_NUMERIC / LC_TIME and LANG, with no need for the C library's
// locale files.

// The short date format with a four-digit year: "yy" becomes "yyyy" unless
// the format already has one.
QString ShortDatePattern(const QLocale& locale);
// The short time format with seconds: unless the format already shows them,
// they are added after the minutes with the separator that stands between
// the hours and the minutes ("H.mm" gives "H.mm.ss").
QString ShortTimePattern(const QLocale& locale);
// The date-and-time text: the short date, a blank, the short time.
QString DateTimePattern(const QLocale& locale);

// The decimal separator as the one 8-bit character the files hold; "." for a
// locale whose separator is not a single ASCII character.
char DecimalSeparator(const QLocale& locale);

// A formatter giving what QLocale::toString gives for DateTimePattern(locale).
// Numeric patterns are formatted directly; a part with names in it (the C
// locale's "d MMM yyyy") or a locale with digits other than 0 to 9 goes
// through QLocale, remembering its last text, so a run of frames of one day
// costs no more.
std::unique_ptr<DateTimeFormatter> MakeDateTimeFormatter(const QLocale& locale);

}  // namespace tavin1
