#include "export/csv_writer.h"

#include "export/export_file.h"
#include "export/export_names.h"
#include "telemetry/channel_catalogue.h"
#include "telemetry/value_format.h"

namespace tavin1 {

const ChannelCaptions& CatalogueCaptions() {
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

void AppendCsvRecordLine(std::string& out, const TelemetryRecord& record, char decimalSeparator) {
  out += record.receiveTime;
  // The values go through a buffer on the stack and reach the string in one
  // append: the batch tool writes millions of lines.
  char line[1 + kChannelCount * (kMaxShortTwoDecimals + 1) + 2];
  char* at = line;
  *at++ = ';';
  for (const ChannelValue& value : record.channels) {
    if (char* end = WriteTwoDecimals(at, value, decimalSeparator)) {
      at = end;
    } else {
      out.append(line, at);
      at = line;
      AppendTwoDecimals(out, value, decimalSeparator);
    }
    *at++ = ';';
  }
  *at++ = '\r';
  *at++ = '\n';
  out.append(line, at);
}

ExportResult WriteCsvFile(const std::string& currentInputFile, const RecordStore& store,
                          const ChannelCaptions& captions, char decimalSeparator) {
  if (currentInputFile.empty()) return NoInputFileResult();
  std::string content;
  AppendCsvHeader(content, captions);
  for (int r = 1; r <= store.RecordCount(); ++r) {
    const TelemetryRecord* record = store.Slot(r);
    if (record == nullptr) break;  // never beyond the last slot
    AppendCsvRecordLine(content, *record, decimalSeparator);
  }
  return WriteExportFile(currentInputFile, CsvPathFor(currentInputFile), content);
}

}  // namespace tavin1
