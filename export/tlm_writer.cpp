/*
 * Lays out the on-screen channel texts as a fixed-width two-column report and writes it beside the
 * loaded log; padding counts UTF-8 characters, so columns line up whatever the captions hold.
 */
#include "export/tlm_writer.h"

#include "export/export_file.h"
#include "export/export_names.h"

namespace tavin1 {

namespace {

// Counts the bytes that are not UTF-8 continuation bytes: "µA" (C2 B5 41) is 2 characters, not 3.
int CharacterCount(std::string_view text) {
  int count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;  // UTF-8 continuation bytes add none
  return count;
}

void AppendPadded(std::string& out, std::string_view text, int width) {
  out += text;
  const int length = CharacterCount(text);
  // This only pads: a text at or past the width stays whole and pushes the rest of its row to the
  // right.
  if (length < width) out.append(static_cast<std::size_t>(width - length), ' ');
}

}  // namespace

std::string PadRight(std::string_view text, int width) {
  std::string out;
  AppendPadded(out, text, width);
  return out;
}

std::string TlmReportText(const TlmChannelTexts& channels) {
  std::string out;
  out += kTlmTitle;
  out += "  ";
  out += kTlmAttribution;
  out += "\r\n";
  out.append(52, '=');
  out += "\r\n\r\n";
  // Two channels go on each row, so kChannelCount must be even for channels[i + 1] to stay inside
  // the array.
  for (int i = 0; i < kChannelCount; i += 2) {
    const TlmChannelText& left = channels[i];
    const TlmChannelText& right = channels[i + 1];
    AppendPadded(out, left.caption, 32);
    AppendPadded(out, left.shown, 10);
    AppendPadded(out, left.unit, 10);
    out += " |  ";
    AppendPadded(out, right.caption, 32);
    AppendPadded(out, right.shown, 10);
    AppendPadded(out, right.unit, 8);
    out += "\r\n";
  }
  return out;
}

ExportResult WriteTlmFile(const std::string& currentInputFile, const TlmChannelTexts& channels,
                          std::span<const std::string> selection) {
  if (currentInputFile.empty()) return NoInputFileResult();
  return WriteExportFile(currentInputFile, TlmPathFor(currentInputFile), TlmReportText(channels), selection);
}

}  // namespace tavin1
