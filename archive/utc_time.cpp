/*
 * Converts between UTC seconds since 1970-01-01 and civil date-times in the proleptic Gregorian
 * calendar. DaysFromCivil and FormatUtc are inverse day counts that work in 400-year eras of
 * 146097 days, with years starting in March so the leap day comes last. ParseReceiveTime accepts
 * only "YYYY-MM-DD HH:MM:SS". ParseIsoUtc accepts a date alone, or an ISO 8601 time with optional
 * seconds, fraction and zone offset. Both reject out-of-range fields.
 */
#include "archive/utc_time.h"

#include <cstdio>

namespace tavin1 {

std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  // January and February count as months of the previous year. For 2000-03-01, era is 5 and
  // dayOfEra is 0, so the result is 5*146097 - 719468 = 11017.
  year -= month <= 2 ? 1 : 0;
  // Floors for negative years: year -1 gives era -1, not 0.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 719468 is the day count from 0000-03-01 to 1970-01-01, so 1970-01-01 gives 0. Tracing it:
  // dayOfEra is 135080 in era 4, and 4*146097 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

namespace {

// Needs exactly `count` ASCII digits; signs and spaces fail.
bool Digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Indexes with month - 1, so callers must have checked that month is between 1 and 12.
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Date at the start of `text` ("YYYY-MM-DD"); seconds at midnight.
std::optional<std::int64_t> ParseDate(std::string_view text) {
  int year = 0, month = 0, day = 0;
  if (!Digits(text, 0, 4, year) || text.size() < 10 || text[4] != '-' || !Digits(text, 5, 2, month) ||
      text[7] != '-' || !Digits(text, 8, 2, day)) {
    return std::nullopt;
  }
  // 2023-02-29 is rejected and 2024-02-29 accepted.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return std::nullopt;
  return DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400;
}

// Second 60 (a leap second) is rejected. Negative values cannot reach here, because Digits yields
// only non-negative numbers.
bool ClockInRange(int hour, int minute, int second) {
  return hour <= 23 && minute <= 59 && second <= 59;
}

}  // namespace

std::optional<std::int64_t> ParseReceiveTime(std::string_view text) {
  // Exactly 19 characters, so no fraction or zone is allowed, as in "2024-05-01 12:00:00".
  if (text.size() != 19 || text[10] != ' ' || text[13] != ':' || text[16] != ':') return std::nullopt;
  const std::optional<std::int64_t> date = ParseDate(text);
  int hour = 0, minute = 0, second = 0;
  if (!date || !Digits(text, 11, 2, hour) || !Digits(text, 14, 2, minute) || !Digits(text, 17, 2, second) ||
      !ClockInRange(hour, minute, second)) {
    return std::nullopt;
  }
  return *date + hour * 3600 + minute * 60 + second;
}

std::string FormatUtc(std::int64_t seconds) {
  // Division truncates toward zero, so a negative remainder is moved into the previous day: -1
  // gives days -1 and rest 86399, which is 1969-12-31 23:59:59.
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Civil date from days (the inverse of DaysFromCivil).
  days += 719468;
  // Tracing 0 seconds: days is 719468, era 4 and dayOfEra 135080. That gives yearOfEra 369,
  // dayOfYear 306, mp 10, day 1, month 1 and year 1970.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned mp = (5 * dayOfYear + 2) / 153;
  const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
  char text[64];
  // %04lld prints at least four digits for the year.
  std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02d:%02d:%02d", static_cast<long long>(year), month, day,
                static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
  return text;
}

std::optional<std::int64_t> ParseIsoUtc(std::string_view text) {
  const std::optional<std::int64_t> date = ParseDate(text);
  if (!date) return std::nullopt;
  std::size_t at = 10;
  // A bare date gives its midnight.
  if (at == text.size()) return date;
  if (text[at] != 'T' && text[at] != ' ') return std::nullopt;
  ++at;
  int hour = 0, minute = 0, second = 0;
  // Hour and minute are required and must be separated by ':', so a basic-format time such as
  // "T1230" is rejected.
  if (!Digits(text, at, 2, hour) || at + 2 >= text.size() || text[at + 2] != ':' || !Digits(text, at + 3, 2, minute)) {
    return std::nullopt;
  }
  at += 5;
  if (at < text.size() && text[at] == ':') {
    if (!Digits(text, at + 1, 2, second)) return std::nullopt;
    at += 3;
    // Fraction digits after '.' or ',' are checked but dropped; "12:00:00.999" gives 12:00:00, not
    // rounded.
    if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
      ++at;
      const std::size_t first = at;
      while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
      if (at == first) return std::nullopt;
    }
  }
  if (!ClockInRange(hour, minute, second)) return std::nullopt;
  std::int64_t seconds = *date + hour * 3600 + minute * 60 + second;
  if (at == text.size()) return seconds;
  // 'Z' must be the last character.
  if (text[at] == 'Z' && at + 1 == text.size()) return seconds;
  if (text[at] != '+' && text[at] != '-') return std::nullopt;
  const int sign = text[at] == '+' ? 1 : -1;
  int offsetHours = 0, offsetMinutes = 0;
  if (!Digits(text, at + 1, 2, offsetHours)) return std::nullopt;
  // The offset's minutes are optional, with or without a colon, so "+02", "+0200" and "+02:00" are
  // all accepted.
  std::size_t minutesAt = at + 3;
  if (minutesAt < text.size() && text[minutesAt] == ':') ++minutesAt;
  if (minutesAt == text.size()) {
    offsetMinutes = 0;
  } else if (!Digits(text, minutesAt, 2, offsetMinutes) || minutesAt + 2 != text.size()) {
    return std::nullopt;
  }
  if (offsetHours > 23 || offsetMinutes > 59) return std::nullopt;
  // Local time minus its offset is UTC.
  return seconds - sign * (offsetHours * 3600 + offsetMinutes * 60);
}

}  // namespace tavin1
