#include "locale/locale_formats.h"

#include <QDate>
#include <QTime>
#include <algorithm>
#include <array>
#include <string>

namespace tavin1 {

namespace {

// Calls visit(at, length) for every run of `letter` outside quoted text.
template <typename Visit>
void ForEachRun(const QString& format, QChar letter, Visit visit) {
  bool quoted = false;
  for (qsizetype at = 0; at < format.size();) {
    if (format[at] == u'\'') {
      quoted = !quoted;
      ++at;
      continue;
    }
    if (quoted || format[at] != letter) {
      ++at;
      continue;
    }
    qsizetype length = 1;
    while (at + length < format.size() && format[at + length] == letter) ++length;
    visit(at, length);
    at += length;
  }
}

bool HasRun(const QString& format, QChar letter, qsizetype minLength) {
  bool found = false;
  ForEachRun(format, letter, [&](qsizetype, qsizetype length) { found = found || length >= minLength; });
  return found;
}

// The direct formatter writes the digits 0 to 9; Arabic or Persian digits
// need QLocale.
bool UsesAsciiDigits(const QLocale& locale) { return locale.zeroDigit() == QStringLiteral("0"); }

// Direct for a numeric pattern, through QLocale otherwise.
class PatternPart {
 public:
  PatternPart(const QLocale& locale, const QString& pattern, bool isDate)
      : locale_(locale), pattern_(pattern), isDate_(isDate) {
    const std::string utf8 = pattern.toStdString();
    if (UsesAsciiDigits(locale) && PatternDateTimeFormatter::Supports(utf8)) {
      fast_ = std::make_unique<PatternDateTimeFormatter>(utf8, locale.amText().toStdString(),
                                                         locale.pmText().toStdString());
    }
  }

  void Append(std::string& out, const DateTime& v) const {
    if (fast_) {
      fast_->Append(out, v);
      return;
    }
    const std::array<int, 3> key = isDate_ ? std::array{v.year, v.month, v.day} : std::array{v.hour, v.minute, v.second};
    if (!cached_ || key != cachedKey_) {
      const QString text = isDate_ ? locale_.toString(QDate(v.year, v.month, v.day), pattern_)
                                   : locale_.toString(QTime(v.hour, v.minute, v.second), pattern_);
      cachedText_ = text.toStdString();
      cachedKey_ = key;
      cached_ = true;
    }
    out += cachedText_;
  }

 private:
  QLocale locale_;
  QString pattern_;
  bool isDate_;
  std::unique_ptr<PatternDateTimeFormatter> fast_;
  // The window and the batch tool format on one thread each.
  mutable bool cached_ = false;
  mutable std::array<int, 3> cachedKey_{};
  mutable std::string cachedText_;
};

class LocaleDateTimeFormatter final : public DateTimeFormatter {
 public:
  explicit LocaleDateTimeFormatter(const QLocale& locale)
      : date_(locale, ShortDatePattern(locale), true), time_(locale, ShortTimePattern(locale), false) {}

  void Append(std::string& out, const DateTime& value) const override {
    date_.Append(out, value);
    out += ' ';
    time_.Append(out, value);
  }

 private:
  PatternPart date_;
  PatternPart time_;
};

}  // namespace

QString ShortDatePattern(const QLocale& locale) {
  QString format = locale.dateFormat(QLocale::ShortFormat);
  if (HasRun(format, u'y', 4)) return format;
  QString widened;
  qsizetype copied = 0;
  ForEachRun(format, u'y', [&](qsizetype at, qsizetype length) {
    widened += format.mid(copied, at - copied);
    widened += length == 2 ? QStringLiteral("yyyy") : format.mid(at, length);
    copied = at + length;
  });
  widened += format.mid(copied);
  return widened;
}

QString ShortTimePattern(const QLocale& locale) {
  QString format = locale.timeFormat(QLocale::ShortFormat);
  if (HasRun(format, u's', 1)) return format;
  qsizetype minutesAt = -1;
  qsizetype afterMinutes = -1;
  ForEachRun(format, u'm', [&](qsizetype at, qsizetype length) {
    minutesAt = at;
    afterMinutes = at + length;
  });
  if (afterMinutes < 0) return format;
  // The seconds follow the minutes as the minutes follow the hours: "H.mm"
  // becomes "H.mm.ss", "HH 'h' mm" becomes "HH 'h' mm 'h' ss". The pattern
  // text in between is copied as it stands, quotes and all.
  qsizetype afterHours = -1;
  for (const QChar hour : {QChar(u'h'), QChar(u'H')}) {
    ForEachRun(format, hour, [&](qsizetype at, qsizetype length) {
      if (at + length <= minutesAt) afterHours = std::max(afterHours, at + length);
    });
  }
  const QString separator = afterHours >= 0 ? format.mid(afterHours, minutesAt - afterHours) : QStringLiteral(":");
  format.insert(afterMinutes, separator + QStringLiteral("ss"));
  return format;
}

QString DateTimePattern(const QLocale& locale) {
  return ShortDatePattern(locale) + QLatin1Char(' ') + ShortTimePattern(locale);
}

char DecimalSeparator(const QLocale& locale) {
  const QString separator = locale.decimalPoint();
  if (separator.size() == 1 && separator[0].unicode() > 0x20 && separator[0].unicode() < 0x7F) {
    return static_cast<char>(separator[0].unicode());
  }
  return '.';
}

std::unique_ptr<DateTimeFormatter> MakeDateTimeFormatter(const QLocale& locale) {
  const std::string pattern = DateTimePattern(locale).toStdString();
  if (UsesAsciiDigits(locale) && PatternDateTimeFormatter::Supports(pattern)) {
    return std::make_unique<PatternDateTimeFormatter>(pattern, locale.amText().toStdString(),
                                                      locale.pmText().toStdString());
  }
  return std::make_unique<LocaleDateTimeFormatter>(locale);
}

}  // namespace tavin1
