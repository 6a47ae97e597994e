// Arbitrary channel values through every display format and the two-decimal
// form; doubles are checked against an exact decimal expansion.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "telemetry/value_format.h"
#include "tests/telemetry/reference_two_decimals.h"

namespace {

using namespace tavin1;

}  // namespace

// Each input becomes one ChannelValue: the first byte, taken modulo 5, picks the kind, and its top
// bit picks ',' or '.' as the decimal separator, while the next eight bytes are read both as an
// int64 and as a double. Every display format and FormatUptime run on that value only to see that
// nothing crashes. Finite doubles below 1e300 in magnitude must also give the same two-decimal
// text as the reference, or the process traps.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Fewer than nine bytes cannot fill the kind byte plus the eight value bytes, so such inputs are
  // skipped.
  if (size < 9) return 0;
  std::int64_t integer = 0;
  double real = 0;
  // The same eight bytes feed both readings, so one input can reach the integer kinds and the
  // double kind alike.
  std::memcpy(&integer, data + 1, 8);
  std::memcpy(&real, data + 1, 8);
  ChannelValue value;
  switch (data[0] % 5) {
    case 0: value = ChannelValue(); break;
    case 1: value = ChannelValue::UnsignedByte(static_cast<std::uint8_t>(integer)); break;
    case 2: value = ChannelValue::Int16(static_cast<std::int16_t>(integer)); break;
    // The remainder keeps the sign of integer, so the argument runs from -8589934591 to
    // 4294967295; integer 0 gives -2147483648.
    case 3: value = ChannelValue::Int32(integer % 6442450944LL - 2147483648LL); break;
    default: value = ChannelValue::Double(real); break;
  }
  // Static, so the pattern is built once for all runs; the context holds a pointer to it, so it
  // must outlive every call.
  static const PatternDateTimeFormatter formatter("M/d/yyyy h:mm:ss AP");
  const DisplayContext context{data[0] & 0x80 ? ',' : '.', &formatter};
  for (DisplayFormat format : {DisplayFormat::Plain, DisplayFormat::TwoDecimals, DisplayFormat::Hexadecimal,
                               DisplayFormat::ObcSelector, DisplayFormat::Date}) {
    (void)FormatForDisplay(value, format, context);
  }
  (void)FormatUptime(value.Number());
  if (value.Kind() == ChannelKind::Double && std::isfinite(real) && std::fabs(real) < 1e300) {
    // __builtin_trap ends the process at once, which the fuzzer records as a crash for this input.
    if (TwoDecimals(real, '.') != testing::ReferenceTwoDecimals(real)) __builtin_trap();
  }
  return 0;
}
