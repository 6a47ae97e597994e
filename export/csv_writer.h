#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "export/export_result.h"
#include "telemetry/record_store.h"
#include "telemetry/value_format.h"

namespace tavin1 {

using ChannelCaptions = std::array<std::string_view, kChannelCount>;

// The 68 captions of the channel catalogue, as the window shows them.
const ChannelCaptions& CatalogueCaptions();

// The CSV layout, shared by the window's export and the batch tool so that
// their bytes agree. Every field is followed by ";", every line ends in CR LF.
//
// "time;" and the 68 captions.
void AppendCsvHeader(std::string& out, const ChannelCaptions& captions);
// The receive time as received (any byte), then the 68 values in the
// two-decimal form; a channel without a value gives an empty field.
void AppendCsvRecordLine(std::string& out, const TelemetryRecord& record, char decimalSeparator);

// The values' part of a line at its longest in the short form: ";", 68
// values of up to kMaxShortTwoDecimals characters each with its ";", CR LF.
inline constexpr std::size_t kCsvValuesRoom = 1 + kChannelCount * (kMaxShortTwoDecimals + 1) + 2;

// The same line written at `out`, which has room for the receive time and
// kCsvValuesRoom more: the end of the line, or nullptr when a value needs
// the long form (AppendCsvRecordLine writes those).
char* WriteCsvRecordLine(char* out, const TelemetryRecord& record, char decimalSeparator);

// The header and records 1 to RecordCount, into the CSV file named after the
// loaded log; "<path> has been written (N frames)".
// `selection`: the logs of the current selection, never written over.
ExportResult WriteCsvFile(const std::string& currentInputFile, const RecordStore& store,
                          const ChannelCaptions& captions, char decimalSeparator,
                          std::span<const std::string> selection = {});

}  // namespace tavin1
