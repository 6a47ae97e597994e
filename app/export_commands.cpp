#include "app/export_commands.h"

#include <QFile>

#include "export/csv_batch.h"
#include "export/csv_writer.h"
#include "export/export_file.h"
#include "export/export_names.h"
#include "export/hex_writer.h"
#include "telemetry/telemetry_session.h"
#include "app/load_summary.h"
#include "app/open_command.h"

namespace tavin1 {

QString ExportStatusText(const ExportResult& result) {
  // The text holds a file name, which is in the file system's encoding.
  return QFile::decodeName(QByteArray::fromStdString(result.statusText));
}

ExportCommands::ExportCommands(const TelemetrySession& session, const OpenCommand& open,
                               ShownChannelTexts shownTexts, char decimalSeparator)
    : session_(session), open_(open), shownTexts_(std::move(shownTexts)), decimalSeparator_(decimalSeparator) {}

std::string ExportCommands::InputFile() const { return QFile::encodeName(open_.CurrentInputFile()).toStdString(); }

std::vector<std::string> ExportCommands::SelectedLogs() const {
  std::vector<std::string> logs;
  for (const QString& path : open_.Selection().Items()) logs.push_back(QFile::encodeName(path).toStdString());
  return logs;
}

QString ExportCommands::WriteCsv() const {
  const std::string input = InputFile();
  if (input.empty()) return ExportStatusText(NoInputFileResult());
  const RecordStore& store = session_.Store();
  // The store holds every frame of the load: the CSV is what the window shows,
  // whatever became of the logs since.
  if (store.NotStored() == 0 && store.DroppedOldest() == 0) {
    return ExportStatusText(WriteCsvFile(input, store, CatalogueCaptions(), decimalSeparator_, SelectedLogs()));
  }
  // Beyond the store the logs are read again, but only as they were loaded.
  if (const QString changed = open_.ChangedSinceLoad(); !changed.isEmpty()) {
    const ExportResult result = WriteCsvFile(input, store, CatalogueCaptions(), decimalSeparator_, SelectedLogs());
    if (!result.ok) return ExportStatusText(result);
    return ExportStatusText(result) + QStringLiteral(", those in the window only: ") +
           PrintablePath(changed) +
           QStringLiteral(" has changed since it was loaded");
  }
  const std::string target = CsvPathFor(input);
  // The logs are read again from the start with the reader's state as the
  // load began, so each frame gets the receive time the window gave it.
  std::vector<std::string> logs;
  for (const QString& path : open_.LoadedLogs()) logs.push_back(QFile::encodeName(path).toStdString());
  CsvBatchOptions options;
  options.decimalSeparator = decimalSeparator_;
  options.carryIn = open_.CarryIn();
  return ExportStatusText(WriteLogsToCsvFile(target, logs, options, open_.LogsToKeep()));
}

QString ExportCommands::WriteTlm() const {
  return ExportStatusText(WriteTlmFile(InputFile(), shownTexts_(), SelectedLogs()));
}

QString ExportCommands::WriteHex() const {
  return ExportStatusText(WriteHexFile(InputFile(), session_.UploadList(), SelectedLogs()));
}

}  // namespace tavin1
