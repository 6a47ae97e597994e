#pragma once

#include <optional>
#include <string>

#include "telemetry/channel_catalogue.h"
#include "telemetry/channel_value.h"
#include "telemetry/decimal_text.h"
#include "telemetry/time_conversions.h"

namespace tavin1 {

// Appends v with exactly two decimals: no grouping, `decimalSeparator`
// between the digits, a "-" for negatives. An exact tie of the binary value
// rounds away from zero (3.125 gives 3.13), and a value that rounds to zero
// never shows a sign.
void AppendTwoDecimals(std::string& out, double v, char decimalSeparator);
std::string TwoDecimals(double v, char decimalSeparator);

// The two-decimal form of a stored value, as the value boxes and the CSV
// write it; empty for an empty value.
void AppendTwoDecimals(std::string& out, const ChannelValue& v, char decimalSeparator);

// The same written at `out`, for the line builders that fill a buffer: the
// end of what was written, or nullptr for a double of 1e9 or more (or not
// finite), which needs AppendTwoDecimals. At most kMaxShortTwoDecimals chars.
// Defined in decimal_text.h.
inline constexpr int kMaxShortTwoDecimals = 16;

// The plain text: decimal digits for the integer kinds, up to 15 significant
// digits without exponent for a double, "" for empty.
std::string PlainText(const ChannelValue& v, char decimalSeparator);

// "&H" and upper-case hex digits without leading zeros; negative 16-bit and
// 32-bit values in their two's complement of that width. A double is rounded
// half to even first; no value when it lies outside the 32-bit range.
std::optional<std::string> HexText(const ChannelValue& v);

struct DisplayContext {
  char decimalSeparator = '.';
  const DateTimeFormatter* dateFormatter = nullptr;  // required for the Date format
};

// The text a value box shows for v in the given format. No value means the
// box keeps the text it had: the OBC selector for anything but 0 and 1, a
// hexadecimal value out of range. An empty value shows the empty text.
std::optional<std::string> FormatForDisplay(const ChannelValue& v, DisplayFormat format,
                                            const DisplayContext& context);

}  // namespace tavin1
