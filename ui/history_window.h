#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QWidget>

#include "app/history_model.h"
#include "export/write_guard.h"

QT_BEGIN_NAMESPACE
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QPushButton;
QT_END_NAMESPACE

namespace tavin1 {

class HistoryChart;

// Where the history's CSV or picture goes; nothing when cancelled. A
// function object so tests can answer instead of a dialog.
using ChooseHistoryFile = std::function<std::optional<QString>()>;

// View > "History…": a window of its own, resizable and not modal, over the
// station archive: up to four channels, a time span, the chart, the hover
// text and the exports.
class HistoryWindow final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kChannelOnOpen = 32;

  // `logsToKeep` gives what no file may be written over (the main window's
  // logs); the archive and its journal are never written over either.
  HistoryWindow(HistoryModel& model, std::function<WriteGuard()> logsToKeep, QWidget* parent = nullptr);

  void SetCsvDialog(ChooseHistoryFile dialog) { chooseCsv_ = std::move(dialog); }
  void SetPictureDialog(ChooseHistoryFile dialog) { choosePicture_ = std::move(dialog); }

  // Chooses channels as the boxes would (missing ones: none).
  void ChooseChannels(const std::vector<int>& channels);
  void ChooseSpan(HistorySpan span);
  // Shows the archive's latest state (frames were added).
  void Refresh();

  HistoryChart& Chart() { return *chart_; }
  HistoryModel& Model() { return model_; }
  QString StatusText() const;

  void ExportCsv();
  void SavePicture();
  // The picture of the chart as shown, into `path` (".svg": SVG, else PNG),
  // in one step; the status words.
  QString WritePicture(const QString& path);

 signals:
  // A double-click asked to open this log at this frame.
  void OpenFrameRequested(const QString& log, quint64 frame);

 private:
  void ApplyChannels();
  void ApplySpan();
  void ShowStatus(const QString& text);
  void OnFrameChosen(double fraction);

  HistoryModel& model_;
  std::function<WriteGuard()> logsToKeep_;
  ChooseHistoryFile chooseCsv_;
  ChooseHistoryFile choosePicture_;
  std::array<QComboBox*, HistoryModel::kMaxChannels> channelBoxes_{};
  QComboBox* spanBox_ = nullptr;
  QDateTimeEdit* fromEdit_ = nullptr;
  QDateTimeEdit* toEdit_ = nullptr;
  HistoryChart* chart_ = nullptr;
  QLabel* hoverLabel_ = nullptr;
  QLabel* statusLabel_ = nullptr;
};

}  // namespace tavin1
