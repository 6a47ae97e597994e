/*
 * Writes the two-decimal text of doubles and stored channel values. Non-finite doubles get named
 * texts, and magnitudes below 1e9 go through the inline HundredthsFast and WriteHundredths. Larger
 * magnitudes take the exact path, which settles ties itself and otherwise uses to_chars with two
 * fixed decimals.
 */
#include "telemetry/two_decimals.h"

#include <charconv>

namespace tavin1 {

namespace {

using namespace two_decimals_detail;

void AppendHundredths(std::string& out, bool negative, std::int64_t hundredths, char decimalSeparator) {
  char buffer[32];
  out.append(buffer, WriteHundredths(buffer, negative, hundredths, decimalSeparator));
}

void AppendTwoDecimalsExact(std::string& out, double v, char decimalSeparator) {
  const double magnitude = std::fabs(v);
  // |v| * 100 ends in exactly .5 iff |v| * 8 is an odd whole number; such a
  // tie goes away from zero, which printf-style rounding would not do.
  const double eighths = magnitude * 8;
  // Example: 3.125 gives eighths 25, which is odd, so the result is (25 * 25 + 1) / 2 = 313, shown
  // as 3.13. From 2^53 up every double is an even whole number, so no tie can occur there.
  if (eighths < 9007199254740992.0 && eighths == std::floor(eighths) && std::fmod(eighths, 2.0) == 1.0) {
    const auto t = static_cast<std::int64_t>(eighths);
    AppendHundredths(out, v < 0, (25 * t + 1) / 2, decimalSeparator);
    return;
  }
  // 400 bytes hold the 309 whole digits of the largest double plus ".00".
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed, 2);
  // On a conversion failure nothing is appended.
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
  // Integer kinds need no rounding: their digits, the separator, then "00".
  AppendInteger(out, v.Integer());
  out += decimalSeparator;
  out += "00";
}

}  // namespace tavin1
