#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavin1 {

// What "conf.ini" asks for; a setting the file does not give stays empty and
// the window keeps its default.
struct ConfIniSettings {
  std::optional<std::string> imagePath;
  std::optional<bool> screenshotShown;
};

// Reads the settings file from its raw bytes.
//
// The rules are the ones the file has always been read by, odd corners kept
// so that existing files mean what they meant:
// - A line ends at CR LF, CR or LF: files written on Linux and on Windows
//   read alike.
// - Empty lines and lines whose very first character is "#" are skipped; a
//   blank before the "#" makes it an ordinary line.
// - A setting line is split at its first "="; key and value lose blanks
//   (spaces only, tabs stay) at both ends. Keys match in any letter case.
// - SCREENSHOT: "yes" in any letter case shows the screenshot button,
//   anything else hides it.
// - IMAGE_PATH keeps the letter case of its value: file names on Linux are
//   case-sensitive, so upper-casing it would name another folder.
// - A later line overrides an earlier one; the last line counts even without
//   a line end. No byte-order mark is skipped.
ConfIniSettings ParseConfIni(std::string_view bytes);

}  // namespace tavin1
