#include "locale/locale_formats.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace tavin1 {
namespace {

struct PatternCase {
  const char* locale;
  const char* pattern;
  char decimalSeparator;
};

// Four-digit years and seconds added to the locale's short forms.
constexpr PatternCase kPatternCases[] = {
    {"de_DE", "dd.MM.yyyy HH:mm:ss", ','},
    {"en_US", "M/d/yyyy h:mm:ss AP", '.'},
    {"en_GB", "dd/MM/yyyy HH:mm:ss", '.'},
    {"ko_KR", "yyyy. M. d. AP h:mm:ss", '.'},
    {"C", "d MMM yyyy HH:mm:ss", '.'},
    {"fr_FR", "dd/MM/yyyy HH:mm:ss", ','},
    {"ar_EG", nullptr, '.'},  // its separator is not one ASCII character
};

class LocalePatternTest : public ::testing::TestWithParam<PatternCase> {};

TEST_P(LocalePatternTest, PatternAndSeparator) {
  const QLocale locale(QString::fromLatin1(GetParam().locale));
  if (GetParam().pattern != nullptr) {
    EXPECT_EQ(DateTimePattern(locale).toStdString(), GetParam().pattern);
  }
  EXPECT_EQ(DecimalSeparator(locale), GetParam().decimalSeparator);
}

INSTANTIATE_TEST_SUITE_P(Locales, LocalePatternTest, ::testing::ValuesIn(kPatternCases),
                         [](const auto& info) { return std::string(info.param.locale); });

TEST(LocaleFormatterTest, WritesWhatQLocaleWrites) {
  const char* locales[] = {"C", "de_DE", "en_US", "en_GB", "fr_FR", "ja_JP", "ko_KR", "ar_EG", "fa_IR", "ru_RU", "zh_CN"};
  const DateTime moments[] = {
      {2018, 3, 5, 15, 10, 56}, {2000, 2, 29, 0, 0, 0}, {1970, 1, 1, 12, 0, 1},
      {2106, 2, 7, 6, 28, 15},  {2018, 3, 6, 23, 59, 59}, {2018, 3, 5, 15, 11, 13},
  };
  for (const char* name : locales) {
    const QLocale locale(QString::fromLatin1(name));
    const auto formatter = MakeDateTimeFormatter(locale);
    for (const DateTime& v : moments) {
      const QDateTime qt(QDate(v.year, v.month, v.day), QTime(v.hour, v.minute, v.second));
      EXPECT_EQ(formatter->Format(v), locale.toString(qt, DateTimePattern(locale)).toStdString()) << name;
    }
  }
  EXPECT_EQ(MakeDateTimeFormatter(QLocale("de_DE"))->Format({2018, 3, 5, 15, 10, 56}), "05.03.2018 15:10:56");
  EXPECT_EQ(MakeDateTimeFormatter(QLocale("en_US"))->Format({2018, 3, 5, 15, 10, 56}), "3/5/2018 3:10:56 PM");
  EXPECT_EQ(MakeDateTimeFormatter(QLocale::c())->Format({2018, 3, 5, 15, 10, 56}), "5 Mar 2018 15:10:56");
}

}  // namespace
}  // namespace tavin1
