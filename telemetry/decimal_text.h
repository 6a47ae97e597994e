#pragma once

// The number writers behind the two-decimal form, inline because the CSV
// writes 68 values a line and millions of lines a run.

#include <cmath>
#include <cstdint>

#include "telemetry/channel_value.h"

namespace tavin1::decimal_text {

// |v| * 100 as an exact decimal rounded to a whole number, ties away from
// zero, for |v| below 1e9. The double product is off by at most half an ulp
// (below 2^-17 here), which only matters next to a .5: there the exact
// rounding error, which fma gives, decides, and an exact tie goes up.
inline bool HundredthsFast(double magnitude, std::int64_t& hundredths) {
  if (!(magnitude < 1e9)) return false;
  const double scaled = magnitude * 100;
  // Truncation is floor here, and needs no libm call on baseline x86-64.
  const auto truncated = static_cast<std::int64_t>(scaled);
  const double fraction = scaled - static_cast<double>(truncated);
  bool up = fraction > 0.5;
  if (std::fabs(fraction - 0.5) < 1e-4) {
    const double error = std::fma(magnitude, 100.0, -scaled);  // exact: magnitude * 100 - scaled
    up = (fraction - 0.5) + error >= 0;  // both terms exact; the sum keeps its sign
  }
  hundredths = truncated + (up ? 1 : 0);
  return true;
}

inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline int DigitCount(std::uint64_t v) {
  int digits = 1;
  while (v >= 10000) {
    v /= 10000;
    digits += 4;
  }
  if (v >= 1000) return digits + 3;
  if (v >= 100) return digits + 2;
  if (v >= 10) return digits + 1;
  return digits;
}

inline char* WritePair(char* out, std::uint64_t pair) {
  out[0] = kDigitPairs[2 * pair];
  out[1] = kDigitPairs[2 * pair + 1];
  return out + 2;
}

// Most channel values have four digits or fewer: those take a short road.
inline char* WriteInteger(char* out, std::int64_t value) {
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  if (value < 0) *out++ = '-';
  if (magnitude < 10) {
    *out++ = static_cast<char>('0' + magnitude);
    return out;
  }
  if (magnitude < 100) return WritePair(out, magnitude);
  if (magnitude < 1000) {
    *out++ = static_cast<char>('0' + magnitude / 100);
    return WritePair(out, magnitude % 100);
  }
  if (magnitude < 10000) return WritePair(WritePair(out, magnitude / 100), magnitude % 100);
  // Longer numbers from the last digit back, straight into place.
  char* const end = out + DigitCount(magnitude);
  char* at = end;
  while (magnitude >= 100) {
    const std::uint64_t pair = magnitude % 100;
    magnitude /= 100;
    at -= 2;
    at[0] = kDigitPairs[2 * pair];
    at[1] = kDigitPairs[2 * pair + 1];
  }
  if (magnitude >= 10) {
    at[-2] = kDigitPairs[2 * magnitude];
    at[-1] = kDigitPairs[2 * magnitude + 1];
  } else {
    at[-1] = static_cast<char>('0' + magnitude);
  }
  return end;
}

inline char* WriteHundredths(char* out, bool negative, std::int64_t hundredths, char decimalSeparator) {
  if (negative && hundredths != 0) *out++ = '-';
  out = WriteInteger(out, hundredths / 100);
  *out++ = decimalSeparator;
  return WritePair(out, static_cast<std::uint64_t>(hundredths % 100));
}

}  // namespace tavin1::decimal_text

namespace tavin1 {

// The two-decimal form of v written at `out` (see value_format.h).
inline char* WriteTwoDecimals(char* out, const ChannelValue& v, char decimalSeparator) {
  using namespace decimal_text;
  switch (v.Kind()) {
    case ChannelKind::Empty:
      return out;
    case ChannelKind::Double: {
      const double real = v.Real();
      std::int64_t hundredths = 0;
      if (!HundredthsFast(std::fabs(real), hundredths)) return nullptr;
      return WriteHundredths(out, real < 0, hundredths, decimalSeparator);
    }
    default:
      out = WriteInteger(out, v.Integer());
      *out++ = decimalSeparator;
      *out++ = '0';
      *out++ = '0';
      return out;
  }
}

}  // namespace tavin1
