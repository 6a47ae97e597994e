#pragma once

#include <sys/stat.h>

#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>

#include "export/write_guard.h"
#include "telemetry/telemetry_session.h"
#include "app/sorted_text_list.h"
#include "app/user_dialogs.h"

namespace tavin1 {

class FrameView;

inline const QString kTooManyFilesText = QStringLiteral("Es wurden zu viele Dateien ausgewählt!");

// A choice of logs is refused when its names, written as one text (below),
// need more than 2048 characters. The program has always had that limit;
// Qt's dialog has none, so the length is worked out here.
inline constexpr qsizetype kDialogTextRoom = 2048;

// The length of that text, terminating NULs included. One file: its full
// path and a NUL. Several: the folder of the first, then each file name,
// each followed by a NUL, and one more NUL at the end.
qsizetype DialogTextLength(const QStringList& paths);

// A log file as it was found: told apart from a changed or replaced one.
struct LogIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};

  static LogIdentity Of(const QString& path);
  bool operator==(const LogIdentity& other) const;
};

// "Open Kissfile": the selection of logs, the log loaded last
// (CurrentInputFile) and the loading of a selection into the session.
class OpenCommand final : public QObject {
  Q_OBJECT

 public:
  enum class Outcome { Loaded, TooManyFiles };
  static constexpr int kChannelAfterLoad = 32;

  // `session` and `view` must outlive the command.
  OpenCommand(TelemetrySession& session, FrameView& view, QObject* parent = nullptr);

  // Empties the store and the value boxes, asks for the logs and loads the
  // selection in sorted order. A cancelled dialog loads the previous
  // selection again. TooManyFiles leaves the store empty, shows it empty and
  // loads nothing.
  Outcome Run(const ChooseLogFiles& chooseFiles);
  // The same for a selection made without the dialog (files dropped on the
  // window).
  void LoadSelection(const QStringList& paths);
  // Loads the logs in the order given; the selection is left as it is.
  std::vector<LoadReport> LoadLogs(const QStringList& paths);

  // Empties the store and the value boxes for a log being received, which
  // becomes the selection and the log loaded last (exports are named after it
  // and "Write CSV File" reads it again, from the live reader's `carryIn`).
  void BeginLiveLog(const QString& logPath, const KissReaderCarry& carryIn);

  // A load is running: the window takes no other load and no export
  // until it ends.
  bool Loading() const { return loading_; }
  // Ends a running load after the block being read; the logs after it are
  // not read and the view is not refreshed. For the end of the program.
  void Stop() { stopRequested_ = true; }

  const SortedTextList& Selection() const { return selection_; }
  const QString& CurrentInputFile() const { return currentInputFile_; }
  // One report per log of the last load that read any.
  const std::vector<LoadReport>& Reports() const { return reports_; }
  // The logs the last load could read, in the order read (none after a
  // refused choice); read again from the reader's state as that load began,
  // they give every frame the store was offered, which the CSV export does.
  // A log that could not be read changed nothing and is left out.
  const QStringList& LoadedLogs() const { return loadedLogs_; }
  const KissReaderCarry& CarryIn() const { return carryIn_; }
  // The first of LoadedLogs that is not as it was when the load read it
  // (another file, another size or time, or gone); empty when none is. A
  // log being received is taken as it is: the recorder alone writes it.
  QString ChangedSinceLoad() const;
  // What no file the window writes may replace: the log loaded last and
  // every log of the selection.
  WriteGuard LogsToKeep() const;

 signals:
  // Just before `path` is read; waiting events run right after.
  void LogStarting(const QString& path);
  // After each block of a log, before waiting events run.
  void BlockRead();
  // After the last log of a load; Reports() tells how it went. Not sent for
  // a stopped load.
  void LoadFinished();
  // A load began or ended (stopped ones too).
  void LoadingChanged(bool loading);

 private:
  void BeginLoad();
  void ShowLoadedLog(const LoadReport& report);
  void SetSelection(const QStringList& paths);
  std::vector<LoadReport> LoadEntries(QStringList paths);

  TelemetrySession& session_;
  FrameView& view_;
  SortedTextList selection_;
  QString currentInputFile_;
  std::vector<LoadReport> reports_;
  QStringList loadedLogs_;
  std::vector<LogIdentity> loadedIdentities_;  // one per loaded log, none for a log being received
  KissReaderCarry carryIn_;
  bool loading_ = false;
  bool stopRequested_ = false;
};

}  // namespace tavin1
