#pragma once

#include <optional>
#include <string>

#include "telemetry/channel_catalogue.h"
#include "telemetry/channel_value.h"
#include "telemetry/two_decimals.h"
#include "telemetry/time_conversions.h"

namespace tavin1 {

// The two-decimal form lives in two_decimals.h.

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
