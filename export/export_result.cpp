#include "export/export_result.h"

namespace tavin1 {

ExportResult NoInputFileResult() { return ExportResult{false, {}, std::string(kNoInputFileText)}; }

ExportResult WrittenResult(const std::string& path) { return ExportResult{true, path, path + " has been written"}; }

ExportResult CsvWrittenResult(const std::string& path, std::uint64_t frames) {
  ExportResult result = WrittenResult(path);
  result.statusText += " (" + std::to_string(frames) + (frames == 1 ? " frame)" : " frames)");
  return result;
}

ExportResult FailedResult(const std::string& path, std::string_view reason) {
  std::string text = path;
  text += " has not been written: ";
  text += reason;
  return ExportResult{false, path, std::move(text)};
}

}  // namespace tavin1
