#pragma once

// The decimal integer writer of every text the program builds (CSV values,
// box texts, dates, uptimes), inline because the CSV writes 68 values a line
// and millions of lines a run.

#include <cstdint>
#include <string>

namespace tavin1::integer_text {

inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// At most this many characters: 19 digits and a sign.
inline constexpr int kMaxIntegerChars = 20;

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

}  // namespace tavin1::integer_text

namespace tavin1 {

// Writes `value` in decimal at `out` ("-" for negatives, no padding) and
// returns the end. Most channel values have four digits or fewer: those take
// a short road.
inline char* WriteInteger(char* out, std::int64_t value) {
  using namespace integer_text;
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

inline void AppendInteger(std::string& out, std::int64_t value) {
  char buffer[integer_text::kMaxIntegerChars];
  out.append(buffer, WriteInteger(buffer, value));
}

}  // namespace tavin1
