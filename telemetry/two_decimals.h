#pragma once

// The two-decimal text of channel values, as the value boxes, the CSV and
// the TLM report write it. The common road is inline because the CSV writes
// 68 values a line and millions of lines a run; values of 1e9 and more and
// non-finite ones take the exact road in two_decimals.cpp.

#include <cmath>
#include <cstdint>
#include <string>

#include "telemetry/channel_value.h"
#include "telemetry/integer_text.h"

namespace tavin1 {

// Appends v with exactly two decimals: no grouping, `decimalSeparator`
// between the digits, a "-" for negatives. An exact tie of the binary value
// rounds away from zero (3.125 gives 3.13), and a value that rounds to zero
// never shows a sign.
void AppendTwoDecimals(std::string& out, double v, char decimalSeparator);
std::string TwoDecimals(double v, char decimalSeparator);

// The two-decimal form of a stored value; empty for an empty value.
void AppendTwoDecimals(std::string& out, const ChannelValue& v, char decimalSeparator);

// The most characters WriteTwoDecimals writes.
inline constexpr int kMaxShortTwoDecimals = 16;

namespace two_decimals_detail {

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

inline char* WriteHundredths(char* out, bool negative, std::int64_t hundredths, char decimalSeparator) {
  if (negative && hundredths != 0) *out++ = '-';
  out = WriteInteger(out, hundredths / 100);
  *out++ = decimalSeparator;
  return integer_text::WritePair(out, static_cast<std::uint64_t>(hundredths % 100));
}

}  // namespace two_decimals_detail

// The two-decimal form of v written at `out`, for the line builders that
// fill a buffer: the end of what was written, or nullptr for a double of 1e9
// or more (or not finite), which needs AppendTwoDecimals. At most
// kMaxShortTwoDecimals characters.
inline char* WriteTwoDecimals(char* out, const ChannelValue& v, char decimalSeparator) {
  using namespace two_decimals_detail;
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
