/*
 * Checks the locale helpers: DateTimePattern builds a date and time pattern from a QLocale,
 * MakeDateTimeFormatter returns a formatter that writes a DateTime, and DecimalSeparator gives the
 * locale's decimal separator as one char. A table test fixes the exact pattern, text and separator
 * for chosen locales. A second test compares the formatter with QLocale::toString under the same
 * pattern, over fourteen locales and six moments.
 */
#include "locale/locale_formats.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <string>

namespace tavin1 {
namespace {

struct PatternCase {
  const char* locale;
  const char* pattern;
  char decimalSeparator;
  const char* text;  // 2018-03-05 15:10:56
};

// Four-digit years added to the locale's short date, seconds to its short
// time with the separator that stands before the minutes.
constexpr PatternCase kPatternCases[] = {
    {"de_DE", "dd.MM.yyyy HH:mm:ss", ',', "05.03.2018 15:10:56"},
    {"en_US", "M/d/yyyy h:mm:ss AP", '.', "3/5/2018 3:10:56 PM"},
    {"en_GB", "dd/MM/yyyy HH:mm:ss", '.', "05/03/2018 15:10:56"},
    {"ko_KR", "yyyy. M. d. AP h:mm:ss", '.', "2018. 3. 5. \xEC\x98\xA4\xED\x9B\x84 3:10:56"},
    {"C", "d MMM yyyy HH:mm:ss", '.', "5 Mar 2018 15:10:56"},
    {"fr_FR", "dd/MM/yyyy HH:mm:ss", ',', "05/03/2018 15:10:56"},
    {"fi_FI", "d.M.yyyy H.mm.ss", ',', "5.3.2018 15.10.56"},
    {"da_DK", "dd.MM.yyyy HH.mm.ss", ',', "05.03.2018 15.10.56"},
    {"fr_CA", "yyyy-MM-dd HH 'h' mm 'h' ss", ',', "2018-03-05 15 h 10 h 56"},
    {"ar_EG", nullptr, '.', nullptr},  // its separator is not one ASCII character
};

class LocalePatternTest : public ::testing::TestWithParam<PatternCase> {};

TEST_P(LocalePatternTest, PatternAndSeparator) {
  const QLocale locale(QString::fromLatin1(GetParam().locale));
  // A null pattern or text skips that check, so the ar_EG case only checks its separator.
  if (GetParam().pattern != nullptr) {
    EXPECT_EQ(DateTimePattern(locale).toStdString(), GetParam().pattern);
  }
  if (GetParam().text != nullptr) {
    // For en_US the pattern "M/d/yyyy h:mm:ss AP" turns hour 15 into 3 with PM, giving "3/5/2018
    // 3:10:56 PM".
    EXPECT_EQ(MakeDateTimeFormatter(locale)->Format({2018, 3, 5, 15, 10, 56}), GetParam().text);
  }
  // The test expects '.' for ar_EG, whose own separator is not one ASCII character.
  EXPECT_EQ(DecimalSeparator(locale), GetParam().decimalSeparator);
}

INSTANTIATE_TEST_SUITE_P(Locales, LocalePatternTest, ::testing::ValuesIn(kPatternCases),
                         [](const auto& info) { return std::string(info.param.locale); });

TEST(LocaleFormatterTest, WritesWhatQLocaleWrites) {
  // The list adds ja_JP, fa_IR, ru_RU and zh_CN to the table's locales.
  const char* locales[] = {"C",     "de_DE", "en_US", "en_GB", "fr_FR", "ja_JP", "ko_KR", "ar_EG",
                           "fa_IR", "ru_RU", "zh_CN", "fi_FI", "da_DK", "fr_CA"};
  // The moments include a leap day, midnight, one second past noon and 23:59:59.
  const DateTime moments[] = {
      {2018, 3, 5, 15, 10, 56}, {2000, 2, 29, 0, 0, 0}, {1970, 1, 1, 12, 0, 1},
      {2106, 2, 7, 6, 28, 15},  {2018, 3, 6, 23, 59, 59}, {2018, 3, 5, 15, 11, 13},
  };
  for (const char* name : locales) {
    const QLocale locale(QString::fromLatin1(name));
    // One formatter is made for each locale and reused for all six moments.
    const auto formatter = MakeDateTimeFormatter(locale);
    for (const DateTime& v : moments) {
      // The QDateTime takes the same fields, so QLocale::toString with the same pattern is the
      // reference text.
      const QDateTime qt(QDate(v.year, v.month, v.day), QTime(v.hour, v.minute, v.second));
      EXPECT_EQ(formatter->Format(v), locale.toString(qt, DateTimePattern(locale)).toStdString()) << name;
    }
  }
  // The loop only compares the formatter with QLocale, so these fixed strings still catch a change
  // in a pattern that both sides would share.
  EXPECT_EQ(MakeDateTimeFormatter(QLocale("de_DE"))->Format({2018, 3, 5, 15, 10, 56}), "05.03.2018 15:10:56");
  EXPECT_EQ(MakeDateTimeFormatter(QLocale("en_US"))->Format({2018, 3, 5, 15, 10, 56}), "3/5/2018 3:10:56 PM");
  EXPECT_EQ(MakeDateTimeFormatter(QLocale::c())->Format({2018, 3, 5, 15, 10, 56}), "5 Mar 2018 15:10:56");
}

}  // namespace
}  // namespace tavin1
