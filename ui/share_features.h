#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QString>

#include "app/share_keeper.h"
#include "app/share_settings.h"
#include "ui/share_dialog.h"

QT_BEGIN_NAMESPACE
class QAction;
class QLineEdit;
QT_END_NAMESPACE

namespace tavin1 {

class MainWindow;

// The main window's side of sharing, added to a built window: Live >
// "Sharing…", TLM File > "Share frames of the loaded logs", the hook that
// queues every telemetry frame a live pass records, and the counts in the
// status line.
class ShareFeatures final : public QObject {
  Q_OBJECT

 public:
  // `window` must outlive this (it is the parent). Settings given on the
  // command line are used for this run; without them the remembered ones.
  ShareFeatures(MainWindow& window, std::optional<ShareSettings> commandLine = std::nullopt);
  ~ShareFeatures() override;

  ShareKeeper& Keeper() { return *keeper_; }
  // Live > "Sharing…": the dialog, made modal; nullptr when none is open.
  void ShowDialog();
  ShareDialog* Dialog() const { return dialog_; }
  void ShareLoadedLogs();

  static const QString kNotSharingText;

 private:
  void AddMenus();
  void ShowStatus(const QString& text);
  void FollowStatus();

  MainWindow& window_;
  std::unique_ptr<ShareKeeper> keeper_;
  QLineEdit* statusLine_ = nullptr;
  QPointer<ShareDialog> dialog_;
  bool logsShared_ = false;  // the status line follows the queue since the last share of logs
  QString logsText_;
};

}  // namespace tavin1
