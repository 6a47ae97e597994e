/*
 * Derives a locale's short date and time patterns, widened to a four-digit year and to seconds,
 * and builds a formatter for them. MakeDateTimeFormatter formats the whole pattern directly when
 * the locale writes ASCII digits and PatternDateTimeFormatter supports it; otherwise
 * LocaleDateTimeFormatter formats the date and the time as two PatternParts, each of which again
 * picks the direct formatter or QLocale with a one-entry cache.
 */
#include "locale/locale_formats.h"

#include <QDate>
#include <QTime>
#include <algorithm>
#include <array>
#include <string>

namespace tavin1 {

namespace {

// A pattern is read as UTF-8 pieces: its quotes and letters are ASCII, so
// the other characters pass through whole.
PatternPieces PiecesOf(const std::string& pattern) { return TokenizeDatePattern(pattern); }

// True when a piece of that letter is at least minLength long; ShortDatePattern asks for a 'y' of
// 4, ShortTimePattern for any 's'.
bool HasField(const PatternPieces& parsed, char letter, std::size_t minLength) {
  for (const PatternPiece& piece : parsed.pieces) {
    if (piece.letter == letter && piece.length >= minLength) return true;
  }
  return false;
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
    // Each part decides on its own, so a date with month names can go through QLocale while the
    // time part is still formatted directly.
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
    // The key holds only the fields this part shows, so one cached date text serves every frame of
    // a day and one time text every frame of a second.
    const std::array<int, 3> key = isDate_ ? std::array{v.year, v.month, v.day} : std::array{v.hour, v.minute, v.second};
    // A single entry is kept: a new key, such as the day going from 3 to 4, formats anew and
    // replaces it.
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
  const std::string format = locale.dateFormat(QLocale::ShortFormat).toStdString();
  const PatternPieces parsed = PiecesOf(format);
  // A year of four letters or more is already full width, and the format stands unchanged.
  if (HasField(parsed, 'y', 4)) return QString::fromStdString(format);
  std::string widened;
  for (const PatternPiece& piece : parsed.pieces) {
    // Only a two-letter year is widened; every other piece, literal text included, is copied from
    // the format by its offset and size, so "d.M.yy" becomes "d.M.yyyy".
    if (piece.letter == 'y' && piece.length == 2) {
      widened += "yyyy";
    } else {
      widened.append(format, piece.offset, piece.size);
    }
  }
  return QString::fromStdString(widened);
}

QString ShortTimePattern(const QLocale& locale) {
  std::string format = locale.timeFormat(QLocale::ShortFormat).toStdString();
  const PatternPieces parsed = PiecesOf(format);
  if (HasField(parsed, 's', 1)) return QString::fromStdString(format);
  const PatternPiece* minutes = nullptr;
  const PatternPiece* hours = nullptr;
  for (const PatternPiece& piece : parsed.pieces) {
    if (piece.letter == 'm') minutes = &piece;
    // minutes ends as the last 'm' piece, hours as the last hour piece before the first 'm', so
    // the hours always come before the minutes.
    if ((piece.letter == 'h' || piece.letter == 'H') && minutes == nullptr) hours = &piece;
  }
  // Without minutes there is nowhere to put seconds, and the format is kept as it is.
  if (minutes == nullptr) return QString::fromStdString(format);
  // The seconds follow the minutes as the minutes follow the hours: "H.mm"
  // becomes "H.mm.ss", "HH 'h' mm" becomes "HH 'h' mm 'h' ss". The pattern
  // text in between is copied as it stands, quotes and all.
  std::string separator = ":";
  if (hours != nullptr) {
    const std::size_t afterHours = hours->offset + hours->size;
    // For "h:mm a": hours at offset 0 size 1, minutes at offset 2 size 2, so the separator is ":"
    // and ":ss" goes in at 4, giving "h:mm:ss a".
    separator = format.substr(afterHours, minutes->offset - afterHours);
  }
  format.insert(minutes->offset + minutes->size, separator + "ss");
  return QString::fromStdString(format);
}

QString DateTimePattern(const QLocale& locale) {
  return ShortDatePattern(locale) + QLatin1Char(' ') + ShortTimePattern(locale);
}

char DecimalSeparator(const QLocale& locale) {
  const QString separator = locale.decimalPoint();
  // Only one printable ASCII character other than a blank is kept: "," stays, while a no-break
  // space or an Arabic separator gives ".".
  if (separator.size() == 1 && separator[0].unicode() > 0x20 && separator[0].unicode() < 0x7F) {
    return static_cast<char>(separator[0].unicode());
  }
  return '.';
}

std::unique_ptr<DateTimeFormatter> MakeDateTimeFormatter(const QLocale& locale) {
  const std::string pattern = DateTimePattern(locale).toStdString();
  // The same test PatternPart makes, here for the whole date-and-time pattern at once.
  if (UsesAsciiDigits(locale) && PatternDateTimeFormatter::Supports(pattern)) {
    return std::make_unique<PatternDateTimeFormatter>(pattern, locale.amText().toStdString(),
                                                      locale.pmText().toStdString());
  }
  return std::make_unique<LocaleDateTimeFormatter>(locale);
}

}  // namespace tavin1
