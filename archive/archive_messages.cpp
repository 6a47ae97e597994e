/*
 * Builds the archive's messages for the user as whole sentences. Every path is passed through
 * PrintableName before it is spliced in, and the damage message passes each listed problem through
 * it too.
 */
#include "archive/archive_messages.h"

#include "archive/archive.h"
#include "export/export_result.h"

namespace tavin1 {

std::string NoArchiveMessage(std::string_view path) { return "there is no archive at " + PrintableName(path); }

std::string ForeignFileMessage(std::string_view path) {
  return PrintableName(path) + " is not an archive of the Tavin-1 Telemetry Decoder; it was left as it is";
}

// The message names both the version found in the file and kArchiveSchemaVersion, the highest this
// build reads, so the user sees how far apart the two are.
std::string NewerArchiveMessage(std::string_view path, std::int64_t version) {
  return PrintableName(path) + " was written by a newer version of the Tavin-1 Telemetry Decoder (archive version " +
         std::to_string(version) + "; this version reads up to " + std::to_string(kArchiveSchemaVersion) +
         "); it was left as it is: update the program to use it";
}

std::string DamagedMessage(std::string_view path, const std::vector<std::string>& problems) {
  std::string text = "the archive " + PrintableName(path) + " is damaged:";
  // Each problem goes on its own line, indented by two spaces; an empty list leaves the text
  // ending at the colon.
  for (const std::string& problem : problems) text += "\n  " + PrintableName(problem);
  return text;
}

std::string CannotOpenMessage(std::string_view path, std::string_view reason) {
  return "cannot open the archive " + PrintableName(path) + ": " + std::string(reason);
}

std::string ArchiveFailedMessage(std::string_view path, std::string_view reason) {
  return "the archive " + PrintableName(path) + " could not be used: " + std::string(reason) +
         "; it is as it was before this step";
}

}  // namespace tavin1
