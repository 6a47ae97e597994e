#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tavin1 {

inline constexpr std::string_view kNoInputFileText = "no input file";

// A file name as messages show it: control characters written out (a newline
// as "\n", a tab as "\t", others as "\x1B"), so a name cannot start a line of
// its own or send codes to a terminal. C1 controls count too, both as a lone
// byte (0x80 to 0x9F, "\x9B") and in UTF-8 (U+0085 as "\xC2\x85"). Other
// bytes pass as they are.
std::string PrintableName(std::string_view name);

// What an export did, for the status line.
struct ExportResult {
  bool ok = false;
  std::string path;        // the file written or meant; empty for "no input file"
  std::string statusText;  // "<path> has been written", "no input file" or the failure
};

ExportResult NoInputFileResult();
ExportResult WrittenResult(const std::string& path);
// "<path> has been written (1500 frames)", "(1 frame)" for one.
ExportResult CsvWrittenResult(const std::string& path, std::uint64_t frames);
// "<path> has not been written: <reason>"
ExportResult FailedResult(const std::string& path, std::string_view reason);

}  // namespace tavin1
