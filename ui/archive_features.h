#pragma once

#include <memory>

#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "app/user_dialogs.h"

namespace tavin1 {

class ArchiveKeeper;
class HistoryModel;
class HistoryWindow;
class MainWindow;

// The main window's side of the station archive, added to a built window:
// File > "Add logs to the archive…" and the automatic-archiving switch,
// View > "History…", the hooks that archive every log the window loads and
// every live frame it records, and the history's double-click opening a
// frame's log in the window at that frame.
class ArchiveFeatures final : public QObject {
  Q_OBJECT

 public:
  static constexpr int kHistoryRefreshMilliseconds = 5000;

  // `window` must outlive this (it is the parent).
  ArchiveFeatures(MainWindow& window, QString archivePath);
  ~ArchiveFeatures() override;

  // Where "Add logs to the archive…" asks for logs; Qt's dialog unless replaced.
  void SetLogDialog(ChooseLogFiles dialog) { chooseLogs_ = std::move(dialog); }

  ArchiveKeeper& Keeper() { return *keeper_; }
  // The history window, made on first use.
  HistoryWindow& History();
  void ShowHistory();
  // Opens `log` in the main window as File > Open Kissfile would and shows
  // frame `frame` of it.
  void OpenFrame(const QString& log, quint64 frame);

 private:
  void AddMenus();
  void AddLogsToArchive();
  void ShowStatus(const QString& text);

  MainWindow& window_;
  QString archivePath_;
  std::unique_ptr<ArchiveKeeper> keeper_;
  std::unique_ptr<HistoryModel> historyModel_;
  QPointer<HistoryWindow> history_;
  ChooseLogFiles chooseLogs_;
  QLineEdit* statusLine_ = nullptr;
  // During a pass frames go in every second; a long history is read again
  // at most this often.
  QTimer historyRefresh_;
};

}  // namespace tavin1
