/*
 * Builds the hex export text from the upload list and writes it beside the loaded log through
 * WriteExportFile.
 */
#include "export/hex_writer.h"

#include "export/export_file.h"
#include "export/export_names.h"

namespace tavin1 {

std::string HexFileText(std::span<const std::string> uploadList) {
  std::size_t size = 0;
  // Exact size, two bytes per line for CR LF, so the string is allocated once.
  for (const std::string& line : uploadList) size += line.size() + 2;
  std::string out;
  out.reserve(size);
  for (const std::string& line : uploadList) {
    out += line;
    out += "\r\n";
  }
  return out;
}

ExportResult WriteHexFile(const std::string& currentInputFile, std::span<const std::string> uploadList,
                          std::span<const std::string> selection) {
  // With no loaded log there is no path to derive, so nothing is written.
  if (currentInputFile.empty()) return NoInputFileResult();
  return WriteExportFile(currentInputFile, HexPathFor(currentInputFile), HexFileText(uploadList), selection);
}

}  // namespace tavin1
