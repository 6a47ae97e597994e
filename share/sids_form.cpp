/*
 * Validates a station's settings and builds the form-encoded body that reports one received frame
 * to a server. Each Problem function returns a user message or an empty string;
 * StationSettingsProblem runs them in order and stops at the first problem. ParseLocation turns
 * "LAT,LON" text into numbers and then applies the same range check. SidsFormBody assembles the
 * fields through AppendField, which percent-encodes each value, using the degree, timestamp, hex
 * and version formatters. All parsing here is done by hand over ASCII, so the user's locale never
 * changes what is accepted.
 */
#include "share/sids_form.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "share/message_text.h"

#ifndef TAVIN1_VERSION
#error "TAVIN1_VERSION comes from project(VERSION)"
#endif

namespace tavin1 {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// These test ASCII ranges directly, unlike std::isalpha, so the results never depend on the
// locale.
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Decimal degrees as the user wrote them, with a point; no exponent, no
// infinity, no "nan", no blanks inside.
std::optional<double> ParseDegrees(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  std::string_view digits = text;
  if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
  bool seenDigit = false;
  bool seenPoint = false;
  // The hand scan rejects forms that std::from_chars would take, such as 1e2, inf and nan, and
  // allows at most one point.
  for (const char c : digits) {
    if (IsDigit(c)) {
      seenDigit = true;
    } else if (c == '.' && !seenPoint) {
      seenPoint = true;
    } else {
      return std::nullopt;
    }
  }
  if (!seenDigit) return std::nullopt;
  // std::from_chars refuses a leading plus, so the plus is dropped after the scan; " +50.12 "
  // gives 50.12.
  if (text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string Degrees(double value, char positive, char negative) {
  char text[32];
  // Rounding first, so a value that shows as 0.00000 carries no sign.
  double rounded = std::round(std::fabs(value) * 100000.0) / 100000.0;
  // Example: -8.25 gives 8.25000W, while -0.000001 rounds to 0 and gives 0.00000N.
  std::snprintf(text, sizeof text, "%.5f%c", rounded, value < 0 && rounded != 0 ? negative : positive);
  return text;
}

void AppendFormValue(std::string& out, std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    // Only unreserved characters pass unchanged; everything else, a space included, becomes %XX
    // with upper-case hex, so DL1ABC/P goes out as DL1ABC%2FP.
    if (IsLetter(c) || IsDigit(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
}

void AppendField(std::string& out, std::string_view name, std::string_view value) {
  // The separator goes only between fields, so the body never starts with &.
  if (!out.empty()) out += '&';
  out += name;
  out += '=';
  AppendFormValue(out, value);
}

}  // namespace

std::string CallSignProblem(std::string_view callSign) {
  if (callSign.empty()) return "The station's call sign is missing.";
  // Letters, digits and "/" between parts (DL/ON4ABC, DL1ABC/P), then an
  // optional SSID of up to two digits.
  std::string_view base = callSign;
  bool valid = true;
  // Only the text after the first dash is the SSID: one or two characters whose first and last are
  // digits, so DL1ABC-2 passes and DL1ABC- fails.
  if (const auto dash = callSign.find('-'); dash != std::string_view::npos) {
    const std::string_view ssid = callSign.substr(dash + 1);
    base = callSign.substr(0, dash);
    valid = !ssid.empty() && ssid.size() <= 2 && IsDigit(ssid.front()) && IsDigit(ssid.back());
  }
  bool letter = false;
  bool digit = false;
  for (std::size_t i = 0; i < base.size() && valid; ++i) {
    const char c = base[i];
    if (IsLetter(c)) {
      letter = true;
    } else if (IsDigit(c)) {
      digit = true;
    } else if (c != '/' || i == 0 || i + 1 == base.size() || base[i - 1] == '/') {
      valid = false;
    }
  }
  // The 3 to 16 character limit applies only to the part before the SSID.
  if (valid && letter && digit && base.size() >= 3 && base.size() <= 16) return {};
  return "The call sign " + QuotedForMessage(callSign) +
         " is not valid: use letters and digits (at least one of each), \"/\" between parts and "
         "an optional -SSID, e.g. DL1ABC-2.";
}

std::string NoradIdProblem(std::string_view noradId) {
  if (noradId.empty()) return "The catalogue number is missing.";
  // At most nine digits and no leading zero, so 0 and 099 are refused.
  bool digits = noradId.size() <= 9 && noradId.front() != '0';
  for (const char c : noradId) digits = digits && IsDigit(c);
  if (digits) return {};
  return "The catalogue number " + QuotedForMessage(noradId) +
         " is not valid: give the satellite's NORAD number, digits only, e.g. 99999.";
}

std::string LocationProblem(double latitude, double longitude) {
  // The isfinite test is needed because NaN fails every comparison and would otherwise pass the
  // range test.
  if (!std::isfinite(latitude) || latitude < -90 || latitude > 90) {
    return "The latitude " + Degrees(latitude, 'N', 'S') + " is outside -90 to 90 degrees.";
  }
  if (!std::isfinite(longitude) || longitude < -180 || longitude > 180) {
    return "The longitude " + Degrees(longitude, 'E', 'W') + " is outside -180 to 180 degrees.";
  }
  return {};
}

std::string StationSettingsProblem(const StationSettings& settings) {
  if (std::string problem = CallSignProblem(settings.callSign); !problem.empty()) return problem;
  if (std::string problem = LocationProblem(settings.latitude, settings.longitude); !problem.empty()) return problem;
  return NoradIdProblem(settings.noradId);
}

ParsedLocation ParseLocation(std::string_view text) {
  ParsedLocation result;
  if (text.find_first_not_of(' ') == std::string_view::npos) {
    result.problem = "The station's location is missing.";
    return result;
  }
  const auto comma = text.find(',');
  std::optional<double> latitude;
  std::optional<double> longitude;
  // Only the first comma splits, so 50.12,8.25,1 leaves "8.25,1" for the longitude, which
  // ParseDegrees refuses; with no comma at all, both values stay empty.
  if (comma != std::string_view::npos) {
    latitude = ParseDegrees(text.substr(0, comma));
    longitude = ParseDegrees(text.substr(comma + 1));
  }
  if (!latitude || !longitude) {
    result.problem = "The location " + QuotedForMessage(text) +
                     " is not valid: give latitude and longitude in decimal degrees, north and east "
                     "positive, e.g. 50.12,8.25.";
    return result;
  }
  // The numbers are filled in even when they are out of range; problem then holds the range
  // message.
  result.latitude = *latitude;
  result.longitude = *longitude;
  result.problem = LocationProblem(result.latitude, result.longitude);
  return result;
}

std::string SidsLatitude(double latitude) { return Degrees(latitude, 'N', 'S'); }
std::string SidsLongitude(double longitude) { return Degrees(longitude, 'E', 'W'); }

std::string SidsTimestamp(UtcTime time) {
  using namespace std::chrono;
  // floor, not a plain cast, keeps times before 1970 on the right day.
  const sys_days day = floor<days>(time);
  const year_month_day date(day);
  // With millisecond input, subseconds are milliseconds, which matches the three-digit %03d field;
  // one millisecond before midnight prints 23:59:59.999.
  const hh_mm_ss clock(time - day);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
  return text;
}

std::optional<UtcTime> LogReceiveTimeAsUtc(std::string_view text) {
  using namespace std::chrono;
  static constexpr std::string_view kShape = "dddd-dd-dd dd:dd:dd";
  if (text.size() != kShape.size()) return std::nullopt;
  // The shape check guarantees that every character the number lambda reads is a digit.
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    if (kShape[i] == 'd' ? !IsDigit(text[i]) : text[i] != kShape[i]) return std::nullopt;
  }
  const auto number = [&](std::size_t at, std::size_t length) {
    int value = 0;
    for (std::size_t i = at; i < at + length; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  const year_month_day date{year(number(0, 4)), month(static_cast<unsigned>(number(5, 2))),
                            day(static_cast<unsigned>(number(8, 2)))};
  const int hour = number(11, 2);
  const int minute = number(14, 2);
  const int second = number(17, 2);
  // date.ok() rejects days such as 2024-02-30, and a seconds value of 60 is refused too.
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  return UtcTime(sys_days(date) + hours(hour) + minutes(minute) + seconds(second));
}

std::string FrameHex(std::span<const std::uint8_t> frame) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Two characters per byte; an empty frame gives an empty string.
  out.reserve(frame.size() * 2);
  for (const std::uint8_t byte : frame) {
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
  return out;
}

// TAVIN1_VERSION must expand to text; the #error above stops the build when it is not defined.
std::string SidsVersionText() { return std::string("tavin1-decoder/") + TAVIN1_VERSION; }

std::string SidsFormBody(const StationSettings& station, std::span<const std::uint8_t> frame, UtcTime received) {
  std::string body;
  body.reserve(600);
  AppendField(body, "noradID", station.noradId);
  AppendField(body, "source", station.callSign);
  AppendField(body, "timestamp", SidsTimestamp(received));
  AppendField(body, "frame", FrameHex(frame));
  // locator is always the constant longLat, which names the form of the two position fields that
  // follow.
  AppendField(body, "locator", "longLat");
  AppendField(body, "longitude", SidsLongitude(station.longitude));
  AppendField(body, "latitude", SidsLatitude(station.latitude));
  AppendField(body, "version", SidsVersionText());
  return body;
}

}  // namespace tavin1
