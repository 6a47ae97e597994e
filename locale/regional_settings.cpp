/*
 * Bundles the locale's decimal separator with a date-and-time formatter built from its patterns.
 */
#include "locale/regional_settings.h"

#include "locale/locale_formats.h"

namespace tavin1 {

RegionalSettings RegionalSettingsFor(const QLocale& locale) {
  return RegionalSettings{DecimalSeparator(locale), MakeDateTimeFormatter(locale)};
}

}  // namespace tavin1
