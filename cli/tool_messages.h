#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace tavin1 {

inline constexpr int kToolExitUsage = 2;

// "<program>: <text>" on standard error, in one write so that lines of two
// programs sharing a terminal do not interleave.
inline void PrintToolError(std::string_view program, const std::string& text) {
  std::string line(program);
  line += ": ";
  line += text;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// The same with "; try '<program> --help'"; gives the exit status of bad usage.
inline int ToolUsageError(std::string_view program, const std::string& text) {
  PrintToolError(program, text + "; try '" + std::string(program) + " --help'");
  return kToolExitUsage;
}

}  // namespace tavin1
