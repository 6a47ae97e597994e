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

// True when `target` names the file `log`: the same text, the same path once
// made absolute and normal, or the same file on disk (a link, "..").
bool NamesSameFile(std::string_view target, std::string_view log);
// True when `target` names any of `logs` in that sense.
bool NamesAnyOf(std::string_view target, std::span<const std::string> logs);

}  // namespace tavin1
