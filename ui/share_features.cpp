/*
 * Wires sharing into a built main window: it adds a Live menu item that opens the settings dialog
 * and a TLM File item that queues the frames of the loaded logs, and it feeds each telemetry frame
 * a live pass records to a ShareKeeper that it owns. The keeper's status goes to the live
 * command's extra status. After a share of logs, it also goes to the status line, until a load
 * starts or the live command's active state changes. Settings come from the command line when
 * given, otherwise from the remembered ones, and are applied at construction.
 */
#include "ui/share_features.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>

#include "app/live_command.h"
#include "app/open_command.h"
#include "export/export_result.h"
#include "ui/main_window.h"
#include "ui/object_names.h"
#include "ui/share_dialog.h"

namespace tavin1 {

const QString ShareFeatures::kNotSharingText =
    QStringLiteral("Sharing is off or its settings are incomplete: see Live > Sharing…");

ShareFeatures::ShareFeatures(MainWindow& window, std::optional<ShareSettings> commandLine)
    : QObject(&window), window_(window), keeper_(std::make_unique<ShareKeeper>()) {
  // Null when the window has no child by that name; ShowStatus checks for that, so every status
  // write is skipped then.
  statusLine_ = window.findChild<QLineEdit*>(object_names::kStatusLine);
  AddMenus();

  LiveCommand& live = window.Live();
  // Queued the moment the recorder has written it, under the receive time
  // it was written with.
  connect(&live, &LiveCommand::TelemetryRecorded, keeper_.get(), &ShareKeeper::AddLiveFrame);
  connect(keeper_.get(), &ShareKeeper::StatusChanged, this, &ShareFeatures::FollowStatus);
  connect(keeper_.get(), &ShareKeeper::LogsQueued, this, [this](const QString& text) {
    logsText_ = text;
    logsShared_ = true;
    ShowStatus(text);
  });
  // A load or a pass writes the status line; the queue's counts then go
  // with the pass only.
  connect(&window.Open(), &OpenCommand::LogStarting, this, [this] { logsShared_ = false; });
  connect(&live, &LiveCommand::ActiveChanged, this, [this] { logsShared_ = false; });

  // Settings from the command line are applied without reading the remembered ones.
  if (commandLine) {
    keeper_->Apply(*commandLine);
  } else {
    QString problem;
    // The remembered settings are applied even when a problem was reported; the problem only goes
    // to the status line.
    keeper_->Apply(RememberedShareSettings(&problem));
    if (!problem.isEmpty()) ShowStatus(problem);
  }
}

// dialog_ is a QPointer, so it reads null once a closed dialog has been deleted, and deleting null
// does nothing.
ShareFeatures::~ShareFeatures() { delete dialog_.data(); }

void ShareFeatures::AddMenus() {
  if (QMenu* live = window_.findChild<QMenu*>(object_names::kLiveMenu)) {
    live->addSeparator();
    QAction* sharing = live->addAction(QStringLiteral("&Sharing…"));
    sharing->setObjectName(object_names::kShareAction);
    connect(sharing, &QAction::triggered, this, &ShareFeatures::ShowDialog);
  }
  if (QMenu* tlm = window_.findChild<QMenu*>(object_names::kExportMenu)) {
    QAction* shareLogs = tlm->addAction(QStringLiteral("Share frames of the loaded logs"));
    shareLogs->setObjectName(object_names::kShareLogsAction);
    connect(shareLogs, &QAction::triggered, this, &ShareFeatures::ShareLoadedLogs);
    // Offered when the exports are: not while a load runs.
    if (QAction* writeHex = window_.findChild<QAction*>(object_names::kWriteHexAction)) {
      // The share item copies Write HEX's enabled state, so it is only offered when the exports
      // are.
      const auto follow = [shareLogs, writeHex] { shareLogs->setEnabled(writeHex->isEnabled()); };
      connect(writeHex, &QAction::changed, shareLogs, follow);
      // Run once now so the first state matches before any change is signalled.
      follow();
    }
  }
}

void ShareFeatures::ShowDialog() {
  // A second trigger only brings the open dialog forward, so there is never more than one dialog
  // with its connections.
  if (dialog_ != nullptr) {
    dialog_->raise();
    dialog_->activateWindow();
    return;
  }
  // The dialog gets RememberShareSettings as its way of keeping settings.
  dialog_ = new ShareDialog(keeper_->Settings(), &RememberShareSettings, &window_);
  dialog_->setAttribute(Qt::WA_DeleteOnClose);
  dialog_->setModal(true);
  // The refused list is read on the keeper's thread and filled in when it comes.
  connect(keeper_.get(), &ShareKeeper::RefusedListed, dialog_, &ShareDialog::ShowRefused);
  connect(dialog_, &QDialog::accepted, this, [this] {
    // Read before the dialog goes, since WA_DeleteOnClose deletes it after closing.
    keeper_->Apply(dialog_->Settings());
    FollowStatus();
  });
  // Asked only after the connection is made, so the answer reaches this dialog.
  keeper_->ListRefused();
  dialog_->show();
}

void ShareFeatures::ShareLoadedLogs() {
  if (!keeper_->Sharing()) {
    ShowStatus(kNotSharingText);
    return;
  }
  const QStringList logs = window_.Open().LoadedLogs();
  if (logs.isEmpty()) {
    // The constant carries its own length, so the conversion is given that size explicitly.
    ShowStatus(QString::fromLatin1(kNoInputFileText.data(), static_cast<qsizetype>(kNoInputFileText.size())));
    return;
  }
  // For 3 logs this reads "Queuing the frames of 3 logs for sharing…".
  ShowStatus(QStringLiteral("Queuing the frames of %1 %2 for sharing…")
                 .arg(logs.size())
                 .arg(logs.size() == 1 ? QStringLiteral("log") : QStringLiteral("logs")));
  keeper_->ShareLogs(logs);
}

void ShareFeatures::FollowStatus() {
  LiveCommand& live = window_.Live();
  live.SetExtraStatus(keeper_->StatusText());
  // The queue's counts reach the status line only while no live pass is active, after a share of
  // logs and with sharing on.
  if (!live.Active() && logsShared_ && keeper_->Sharing()) ShowStatus(logsText_ + QStringLiteral("; ") + keeper_->StatusText());
}

void ShareFeatures::ShowStatus(const QString& text) {
  if (statusLine_ != nullptr) statusLine_->setText(text);
}

}  // namespace tavin1
