/*
 * Turns a ChannelValue into the text a value box shows in each DisplayFormat. FormatForDisplay
 * dispatches on the format to PlainText, AppendTwoDecimals, HexText, the fixed OBC names, or
 * UnixSecondsToDate followed by the context's date formatter. An optional with no value tells the
 * caller to keep its previous text.
 */
#include "telemetry/value_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "telemetry/integer_text.h"

namespace tavin1 {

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
  // Fourteen digits after the point give fifteen significant digits. Example: 1234.5 becomes
  // "1.23450000000000e+03", with digits "123450000000000" and exponent 3, so whole is "1234" and
  // fraction "50000000000", which trims to "1234.5".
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
    // From an exponent of 15 up, the fifteen digits are padded with zeros. For 1e20, six zeros
    // make 21 whole digits.
    if (digits.size() < wholeDigits) digits.append(wholeDigits - digits.size(), '0');
    whole = digits.substr(0, wholeDigits);
    fraction = digits.substr(wholeDigits);
  } else {
    whole = "0";
    // Example: 0.00123 has exponent -3, so two zeros go before the digits, giving "0.00123" after
    // trimming.
    fraction = std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  }
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  // Keeps -0.0 from showing as "-0".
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
    // Example: -1 masks to 0xFFFF and shows as "&HFFFF".
    case ChannelKind::Int16: value = v.Integer() < 0 ? v.Integer() & 0xFFFF : v.Integer(); break;
    case ChannelKind::Int32: value = v.Integer() < 0 ? v.Integer() & 0xFFFFFFFF : v.Integer(); break;
    case ChannelKind::Double: {
      const double rounded = std::nearbyint(v.Real());
      // NaN fails both comparisons, so it also gives no value.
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
  // to_chars writes lower-case hex digits, and subtracting 32 turns a to f into A to F.
  for (const char* c = buffer; c != end; ++c) out += (*c >= 'a' && *c <= 'f') ? static_cast<char>(*c - 32) : *c;
  return out;
}

std::optional<std::string> FormatForDisplay(const ChannelValue& v, DisplayFormat format, const DisplayContext& context) {
  if (v.IsEmpty()) {
    // An empty value keeps the box's text only for the OBC selector; every other format shows "".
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
      // A date outside the convertible range, or no formatter in the context, shows the empty
      // text.
      if (!date || context.dateFormatter == nullptr) return std::string();
      return context.dateFormatter->Format(*date);
    }
  }
  return std::nullopt;
}

}  // namespace tavin1
