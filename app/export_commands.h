#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QString>

#include "export/export_result.h"
#include "export/tlm_writer.h"

namespace tavin1 {

class OpenCommand;
class TelemetrySession;

// The status line's words for what an export did.
QString ExportStatusText(const ExportResult& result);

// Each channel's caption, value text and unit exactly as the window shows
// them at the moment it is asked, for the TLM report.
using ShownChannelTexts = std::function<TlmChannelTexts()>;

// The three exports of the "TLM File" menu, named after the log loaded last;
// none writes over a log of the selection. Each returns the text for the
// status line.
class ExportCommands final {
 public:
  // `session` and `open` must outlive the commands. `decimalSeparator` is
  // the one the batch tool takes from the locale, so both write the same CSV
  // bytes.
  ExportCommands(const TelemetrySession& session, const OpenCommand& open, ShownChannelTexts shownTexts,
                 char decimalSeparator);

  // Every telemetry frame of the logs of the last load, in the bytes of the
  // batch tool: the stored frames when the store holds them all, else the
  // logs read again, unless one has changed since the load; then the stored
  // frames, and the status line says why.
  QString WriteCsv() const;
  // The frame on screen, as the grid shows it at this moment.
  QString WriteTlm() const;
  // The upload list: the hex text of each frame stored by the last load.
  QString WriteHex() const;

 private:
  std::string InputFile() const;
  std::vector<std::string> SelectedLogs() const;  // the selection, in the file system's encoding

  const TelemetrySession& session_;
  const OpenCommand& open_;
  ShownChannelTexts shownTexts_;
  char decimalSeparator_;
};

}  // namespace tavin1
