/*
 * Words the outcome of an export for the status line. PrintableName makes a file name safe to show
 * on a terminal. Well-formed multi-byte UTF-8 is kept whole. C1 and C0 controls and DEL become
 * \xHH, and newline, carriage return and tab become \n, \r and \t. The result builders put escaped
 * names into fixed sentences.
 */
#include "export/export_result.h"

namespace tavin1 {

namespace {

// The length of the UTF-8 sequence that starts `text`, or 0 when it starts
// with none (a stray byte of another encoding).
std::size_t Utf8SequenceLength(std::string_view text) {
  // The caller must pass non-empty text; PrintableName only calls this while its input is not
  // empty.
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  if (lead < 0x80) return 1;
  // Leads C0 and C1 can only start overlong forms and are treated as stray bytes, as are F5 and
  // above.
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  // A sequence cut off by the end of the text counts as none. For example, a lone C3 at the end
  // returns 0.
  if (length == 0 || text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    // Every following byte must have the form 10xxxxxx. For example, C3 A9 gives 2.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

}  // namespace

std::string PrintableName(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(name.size());
  const auto writeOut = [&](unsigned char byte) {
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  };
  while (!name.empty()) {
    const auto byte = static_cast<unsigned char>(name[0]);
    // A lone 9B has no sequence, so it becomes "\x9B". C2 85 is a two-byte sequence led by C2 with
    // a second byte up to 9F, so it becomes "\xC2\x85".
    const std::size_t sequence = Utf8SequenceLength(name);
    // C1 controls (CSI, NEL ...) act in a terminal both as a lone byte of an
    // 8-bit encoding and as their UTF-8 form C2 80 to C2 9F.
    const std::size_t c1Length = sequence == 0 && byte >= 0x80 && byte <= 0x9F                            ? 1
                                 : sequence == 2 && byte == 0xC2 && static_cast<unsigned char>(name[1]) <= 0x9F ? 2
                                                                                                                : 0;
    if (c1Length > 0) {
      for (std::size_t i = 0; i < c1Length; ++i) writeOut(static_cast<unsigned char>(name[i]));
      name.remove_prefix(c1Length);
      continue;
    }
    if (sequence > 1) {
      out += name.substr(0, sequence);
      name.remove_prefix(sequence);
      continue;
    }
    // Printable ASCII passes unchanged. So does a lone byte from A0 to FF that starts no valid
    // sequence.
    if (byte >= 0x20 && byte != 0x7F) {
      out += name[0];
    } else if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\r') {
      out += "\\r";
    } else if (byte == '\t') {
      out += "\\t";
    } else {
      // What remains is the C0 controls other than the three named ones, and DEL. For example, ESC
      // becomes "\x1B".
      writeOut(byte);
    }
    name.remove_prefix(1);
  }
  return out;
}

ExportResult NoInputFileResult() { return ExportResult{false, {}, std::string(kNoInputFileText)}; }

ExportResult WrittenResult(const std::string& path) {
  return ExportResult{true, path, PrintableName(path) + " has been written"};
}

ExportResult CsvWrittenResult(const std::string& path, std::uint64_t frames) {
  ExportResult result = WrittenResult(path);
  // Exactly one frame gives "(1 frame)". Any other count, including 0, gives "(N frames)".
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
