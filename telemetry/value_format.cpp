#include "telemetry/value_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>


namespace tavin1 {

namespace {

using namespace decimal_text;

void AppendInteger(std::string& out, std::int64_t value) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;
  out.append(buffer, end);
}

void AppendHundredths(std::string& out, bool negative, std::int64_t hundredths, char decimalSeparator) {
  char buffer[32];
  out.append(buffer, WriteHundredths(buffer, negative, hundredths, decimalSeparator));
}

void AppendTwoDecimalsExact(std::string& out, double v, char decimalSeparator) {
  const double magnitude = std::fabs(v);
  // |v| * 100 ends in exactly .5 iff |v| * 8 is an odd whole number; such a
  // tie goes away from zero, which printf-style rounding would not do.
  const double eighths = magnitude * 8;
  if (eighths < 9007199254740992.0 && eighths == std::floor(eighths) && std::fmod(eighths, 2.0) == 1.0) {
    const auto t = static_cast<std::int64_t>(eighths);
    AppendHundredths(out, v < 0, (25 * t + 1) / 2, decimalSeparator);
    return;
  }
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed, 2);
  if (ec != std::errc()) return;
  bool zero = true;
  for (const char* c = buffer; c != end; ++c) {
    if (*c >= '1' && *c <= '9') zero = false;
  }
  if (v < 0 && !zero) out += '-';
  for (const char* c = buffer; c != end; ++c) out += *c == '.' ? decimalSeparator : *c;
}

}  // namespace


void AppendTwoDecimals(std::string& out, double v, char decimalSeparator) {
  if (!std::isfinite(v)) {
    out += std::isnan(v) ? "NaN" : (v < 0 ? "-Infinity" : "Infinity");
    return;
  }
  std::int64_t hundredths = 0;
  if (HundredthsFast(std::fabs(v), hundredths)) {
    AppendHundredths(out, v < 0, hundredths, decimalSeparator);
  } else {
    AppendTwoDecimalsExact(out, v, decimalSeparator);
  }
}

std::string TwoDecimals(double v, char decimalSeparator) {
  std::string out;
  AppendTwoDecimals(out, v, decimalSeparator);
  return out;
}

void AppendTwoDecimals(std::string& out, const ChannelValue& v, char decimalSeparator) {
  if (v.IsEmpty()) return;
  if (v.Kind() == ChannelKind::Double) {
    AppendTwoDecimals(out, v.Real(), decimalSeparator);
    return;
  }
  AppendInteger(out, v.Integer());
  out += decimalSeparator;
  out += "00";
}

std::string PlainText(const ChannelValue& v, char decimalSeparator) {
  std::string out;
  if (v.IsEmpty()) return out;
  if (v.IsInteger()) {
    AppendInteger(out, v.Integer());
    return out;
  }
  const double real = v.Real();
  if (!std::isfinite(real)) {
    AppendTwoDecimals(out, real, decimalSeparator);
    return out;
  }
  // Fifteen significant digits, written out positionally without exponent.
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, real, std::chars_format::scientific, 14);
  if (ec != std::errc()) return out;
  const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  const std::size_t e = text.find('e');
  const bool negative = text.front() == '-';
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c >= '0' && c <= '9') digits += c;
  }
  const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
  std::string whole;
  std::string fraction;
  if (exponent >= 0) {
    const auto wholeDigits = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() < wholeDigits) digits.append(wholeDigits - digits.size(), '0');
    whole = digits.substr(0, wholeDigits);
    fraction = digits.substr(wholeDigits);
  } else {
    whole = "0";
    fraction = std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  }
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  const bool zero = whole.find_first_not_of('0') == std::string::npos && fraction.empty();
  if (negative && !zero) out += '-';
  out += whole;
  if (!fraction.empty()) {
    out += decimalSeparator;
    out += fraction;
  }
  return out;
}

std::optional<std::string> HexText(const ChannelValue& v) {
  std::int64_t value = 0;
  switch (v.Kind()) {
    case ChannelKind::Empty: return std::string();
    case ChannelKind::UnsignedByte: value = v.Integer(); break;
    case ChannelKind::Int16: value = v.Integer() < 0 ? v.Integer() & 0xFFFF : v.Integer(); break;
    case ChannelKind::Int32: value = v.Integer() < 0 ? v.Integer() & 0xFFFFFFFF : v.Integer(); break;
    case ChannelKind::Double: {
      const double rounded = std::nearbyint(v.Real());
      if (!(rounded >= -2147483648.0 && rounded <= 4294967295.0)) return std::nullopt;
      value = static_cast<std::int64_t>(rounded);
      if (value < 0) value &= 0xFFFFFFFF;
      break;
    }
  }
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, 16);
  (void)ec;
  std::string out = "&H";
  for (const char* c = buffer; c != end; ++c) out += (*c >= 'a' && *c <= 'f') ? static_cast<char>(*c - 32) : *c;
  return out;
}

std::optional<std::string> FormatForDisplay(const ChannelValue& v, DisplayFormat format, const DisplayContext& context) {
  if (v.IsEmpty()) {
    if (format == DisplayFormat::ObcSelector) return std::nullopt;
    return std::string();
  }
  switch (format) {
    case DisplayFormat::Plain:
      return PlainText(v, context.decimalSeparator);
    case DisplayFormat::TwoDecimals: {
      std::string out;
      AppendTwoDecimals(out, v, context.decimalSeparator);
      return out;
    }
    case DisplayFormat::Hexadecimal:
      return HexText(v);
    case DisplayFormat::ObcSelector:
      if (v.Number() == 0) return std::string("OBC1");
      if (v.Number() == 1) return std::string("OBC2");
      return std::nullopt;
    case DisplayFormat::Date: {
      const std::optional<DateTime> date = UnixSecondsToDate(v.Number());
      if (!date || context.dateFormatter == nullptr) return std::string();
      return context.dateFormatter->Format(*date);
    }
  }
  return std::nullopt;
}

}  // namespace tavin1
