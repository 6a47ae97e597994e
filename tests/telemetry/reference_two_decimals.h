#pragma once

// The two-decimal form worked out the slow, sure way, to hold the fast
// writers to in tests and the fuzzer.

#include <cmath>
#include <cstdio>
#include <string>

namespace tavin1::testing {

// Exact reference: the full decimal expansion of the double, then two
// decimals with ties away from zero.
inline std::string ReferenceTwoDecimals(double v) {
  static thread_local char buffer[1500];
  std::snprintf(buffer, sizeof buffer, "%.1100f", std::fabs(v));
  std::string digits(buffer);
  const std::size_t point = digits.find('.');
  std::string whole = digits.substr(0, point);
  std::string cents = digits.substr(point + 1, 2);
  const std::string rest = digits.substr(point + 3);
  const bool up = rest[0] >= '5';
  std::string number = whole + cents;
  if (up) {
    int k = static_cast<int>(number.size()) - 1;
    while (k >= 0 && number[static_cast<std::size_t>(k)] == '9') number[static_cast<std::size_t>(k--)] = '0';
    if (k < 0) number.insert(number.begin(), '1');
    else ++number[static_cast<std::size_t>(k)];
  }
  std::string out = number.substr(0, number.size() - 2) + "." + number.substr(number.size() - 2);
  if (v < 0 && out.find_first_not_of("0.") != std::string::npos) out.insert(out.begin(), '-');
  return out;
}

}  // namespace tavin1::testing
