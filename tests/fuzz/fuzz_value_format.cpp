// Arbitrary channel values through every display format and the two-decimal
// form; doubles are checked against an exact decimal expansion.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "telemetry/value_format.h"

namespace {

using namespace tavin1;

// Two decimals from the full decimal expansion, ties away from zero.
std::string Reference(double v) {
  static char buffer[1200];
  std::snprintf(buffer, sizeof buffer, "%.1100f", std::fabs(v));
  std::string digits(buffer);
  const std::size_t point = digits.find('.');
  std::string number = digits.substr(0, point) + digits.substr(point + 1, 2);
  if (digits[point + 3] >= '5') {
    int k = static_cast<int>(number.size()) - 1;
    while (k >= 0 && number[static_cast<std::size_t>(k)] == '9') number[static_cast<std::size_t>(k--)] = '0';
    if (k < 0) number.insert(number.begin(), '1');
    else ++number[static_cast<std::size_t>(k)];
  }
  std::string out = number.substr(0, number.size() - 2) + "." + number.substr(number.size() - 2);
  if (v < 0 && out.find_first_not_of("0.") != std::string::npos) out.insert(out.begin(), '-');
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 9) return 0;
  std::int64_t integer = 0;
  double real = 0;
  std::memcpy(&integer, data + 1, 8);
  std::memcpy(&real, data + 1, 8);
  ChannelValue value;
  switch (data[0] % 5) {
    case 0: value = ChannelValue(); break;
    case 1: value = ChannelValue::UnsignedByte(static_cast<std::uint8_t>(integer)); break;
    case 2: value = ChannelValue::Int16(static_cast<std::int16_t>(integer)); break;
    case 3: value = ChannelValue::Int32(integer % 6442450944LL - 2147483648LL); break;
    default: value = ChannelValue::Double(real); break;
  }
  static const PatternDateTimeFormatter formatter("M/d/yyyy h:mm:ss AP");
  const DisplayContext context{data[0] & 0x80 ? ',' : '.', &formatter};
  for (DisplayFormat format : {DisplayFormat::Plain, DisplayFormat::TwoDecimals, DisplayFormat::Hexadecimal,
                               DisplayFormat::ObcSelector, DisplayFormat::Date}) {
    (void)FormatForDisplay(value, format, context);
  }
  (void)FormatUptime(value.Number());
  if (value.Kind() == ChannelKind::Double && std::isfinite(real) && std::fabs(real) < 1e300) {
    if (TwoDecimals(real, '.') != Reference(real)) __builtin_trap();
  }
  return 0;
}
