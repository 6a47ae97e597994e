#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tavin1 {

// Export file names beside the loaded log. Only the file-name part (after the
// last "/") is looked at, so a dot or ".kss" in a folder name never counts.
//
// CSV and TLM: the file name up to its last ".", then ".csv" / ".tlm"; a name
// without "." keeps it whole and gets the extension appended.
std::string CsvPathFor(std::string_view currentInputFile);
std::string TlmPathFor(std::string_view currentInputFile);
// HEX: every ".kss" in the file name (case-sensitive) becomes ".hex"; a name
// without ".kss" gets ".hex" appended, so the log itself is never named.
std::string HexPathFor(std::string_view currentInputFile);

}  // namespace tavin1
