#include "export/export_result.h"

namespace tavin1 {

std::string PrintableName(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(name.size());
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

ExportResult NoInputFileResult() { return ExportResult{false, {}, std::string(kNoInputFileText)}; }

ExportResult WrittenResult(const std::string& path) {
  return ExportResult{true, path, PrintableName(path) + " has been written"};
}

ExportResult CsvWrittenResult(const std::string& path, std::uint64_t frames) {
  ExportResult result = WrittenResult(path);
  result.statusText += " (" + std::to_string(frames) + (frames == 1 ? " frame)" : " frames)");
  return result;
}

ExportResult FailedResult(const std::string& path, std::string_view reason) {
  std::string text = PrintableName(path);
  text += " has not been written: ";
  text += reason;
  return ExportResult{false, path, std::move(text)};
}

}  // namespace tavin1
