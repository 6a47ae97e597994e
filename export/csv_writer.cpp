/*
 * Builds the CSV text of a loaded log and writes it beside the log. WriteCsvFile appends the
 * header, then one line per record from slot 1 onward, all into one string. It hands that string
 * to WriteExportFile under the name from CsvPathFor. On success it rewords the status text to
 * carry the frame count. Each record line is formatted straight into spare room in the string. A
 * value too long for the short two-decimal form falls back to the general writer.
 */
#include "export/csv_writer.h"

#include <cstring>

#include "export/export_file.h"
#include "export/export_names.h"
#include "telemetry/channel_catalogue.h"
#include "telemetry/value_format.h"

namespace tavin1 {

const ChannelCaptions& CatalogueCaptions() {
  // Filled once on the first call; C++ makes this static's initialisation run only once even under
  // concurrent calls.
  static const ChannelCaptions captions = [] {
    ChannelCaptions result{};
    const auto& catalogue = ChannelCatalogue();
    for (int i = 0; i < kChannelCount; ++i) result[i] = catalogue[i].caption;
    return result;
  }();
  return captions;
}

void AppendCsvHeader(std::string& out, const ChannelCaptions& captions) {
  out += "time;";
  for (std::string_view caption : captions) {
    out += caption;
    out += ';';
  }
  out += "\r\n";
}

// The caller must supply room for the receive time plus kCsvValuesRoom bytes. On nullptr the
// buffer holds a partial line and must not be used.
char* WriteCsvRecordLine(char* out, const TelemetryRecord& record, char decimalSeparator) {
  std::memcpy(out, record.receiveTime.data(), record.receiveTime.size());
  char* at = out + record.receiveTime.size();
  *at++ = ';';
  for (const ChannelValue& value : record.channels) {
    at = WriteTwoDecimals(at, value, decimalSeparator);
    if (at == nullptr) return nullptr;
    *at++ = ';';
  }
  *at++ = '\r';
  *at++ = '\n';
  return at;
}

void AppendCsvRecordLine(std::string& out, const TelemetryRecord& record, char decimalSeparator) {
  out += record.receiveTime;
  // The values are written straight into the string's spare room and the
  // string is cut back after: the batch tool writes millions of lines.
  constexpr std::size_t kRoom = kCsvValuesRoom;
  std::size_t start = out.size();
  out.resize(start + kRoom);
  char* at = out.data() + start;
  *at++ = ';';
  for (const ChannelValue& value : record.channels) {
    if (char* end = WriteTwoDecimals(at, value, decimalSeparator)) {
      at = end;
    } else {
      // A double too large for the short form: the general writer, then room again.
      out.resize(static_cast<std::size_t>(at - out.data()));
      AppendTwoDecimals(out, value, decimalSeparator);
      start = out.size();
      out.resize(start + kRoom);
      at = out.data() + start;
    }
    *at++ = ';';
  }
  *at++ = '\r';
  *at++ = '\n';
  out.resize(static_cast<std::size_t>(at - out.data()));
}

ExportResult WriteCsvFile(const std::string& currentInputFile, const RecordStore& store,
                          const ChannelCaptions& captions, char decimalSeparator,
                          std::span<const std::string> selection) {
  if (currentInputFile.empty()) return NoInputFileResult();
  std::string content;
  AppendCsvHeader(content, captions);
  // Slots are numbered from 1, so the loop runs to RecordCount inclusive.
  for (int r = 1; r <= store.RecordCount(); ++r) {
    const TelemetryRecord* record = store.Slot(r);
    if (record == nullptr) break;  // never beyond the last slot
    AppendCsvRecordLine(content, *record, decimalSeparator);
  }
  ExportResult result = WriteExportFile(currentInputFile, CsvPathFor(currentInputFile), content, selection);
  if (result.ok) result = CsvWrittenResult(result.path, static_cast<std::uint64_t>(store.RecordCount()));
  return result;
}

}  // namespace tavin1
