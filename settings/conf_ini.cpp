/*
 * Turns the raw bytes of the settings file into ConfIniSettings: ParseConfIni cuts the bytes into
 * lines and hands each one to ApplyLine, which splits it at the first "=", trims spaces and sets
 * the matching field, so a later line overwrites an earlier one.
 */
#include "settings/conf_ini.h"

#include <algorithm>

namespace tavin1 {
namespace {

std::string_view TrimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Only the first argument is upper-cased, so the second must already be upper case; texts of
// different lengths never match.
bool EqualsIgnoringCase(std::string_view text, std::string_view upperCase) {
  return text.size() == upperCase.size() &&
         std::equal(text.begin(), text.end(), upperCase.begin(),
                    [](char a, char b) { return AsciiUpper(a) == b; });
}

void ApplyLine(std::string_view line, ConfIniSettings& settings) {
  if (line.empty() || line.front() == '#') return;
  const auto equals = line.find('=');
  if (equals == std::string_view::npos) return;
  const std::string_view key = TrimBlanks(line.substr(0, equals));
  const std::string_view value = TrimBlanks(line.substr(equals + 1));
  if (EqualsIgnoringCase(key, "IMAGE_PATH")) {
    settings.imagePath = std::string(value);
  } else if (EqualsIgnoringCase(key, "SCREENSHOT")) {
    settings.screenshotShown = EqualsIgnoringCase(value, "YES");
  }
}

}  // namespace

ConfIniSettings ParseConfIni(std::string_view bytes) {
  ConfIniSettings settings;
  std::size_t lineStart = 0;
  while (lineStart < bytes.size()) {
    const auto end = bytes.find_first_of("\r\n", lineStart);
    if (end == std::string_view::npos) {
      ApplyLine(bytes.substr(lineStart), settings);
      break;
    }
    ApplyLine(bytes.substr(lineStart, end - lineStart), settings);
    lineStart = end + 1;
    // A CR followed by LF is one line end: for "a\r\nb" the end is at index 1 and the next line
    // starts at 3, so no empty line appears at 2.
    if (bytes[end] == '\r' && lineStart < bytes.size() && bytes[lineStart] == '\n') ++lineStart;
  }
  return settings;
}

}  // namespace tavin1
