/*
 * Adds the station archive to an already built main window. It adds menu entries to File and a new
 * View menu, and connects the window's open and live commands to an ArchiveKeeper so that loaded
 * logs and recorded live frames are archived. The history window and its model are created on
 * first use and opened from the menu. A double-click in the history opens that frame's log in the
 * main window. Keeper changes are throttled through a single-shot timer before the visible history
 * is read again, and status texts go to the window's status line when it exists.
 */
#include "ui/archive_features.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

#include "app/archive_keeper.h"
#include "app/history_model.h"
#include "app/live_command.h"
#include "app/user_folders.h"
#include "ui/history_window.h"
#include "ui/main_window.h"
#include "ui/object_names.h"
#include "ui/system_dialogs.h"

namespace tavin1 {

ArchiveFeatures::ArchiveFeatures(MainWindow& window, QString archivePath)
    : QObject(&window),
      window_(window),
      archivePath_(std::move(archivePath)),
      keeper_(std::make_unique<ArchiveKeeper>(archivePath_)),
      chooseLogs_(SystemLogFileDialog(&window, &LastLogFolder)) {
  // May be null when the window has no status line; ShowStatus checks for that.
  statusLine_ = window.findChild<QLineEdit*>(object_names::kStatusLine);
  AddMenus();

  // Read again from the files on the keeper's thread once the window shows
  // them: every frame goes in, not only the 1000 the window holds.
  OpenCommand& open = window.Open();
  // The logs are read again from their paths, so the archive gets every frame, not just those the
  // window keeps.
  connect(&open, &OpenCommand::LoadFinished, this, [this, &open] { keeper_->ArchiveLoadedLogs(open.LoadedLogs()); });
  LiveCommand& live = window.Live();
  connect(&live, &LiveCommand::TelemetryRecorded, this, [this, &live](const QByteArray& frame, const QByteArray& time) {
    keeper_->AddLiveFrame(live.Reception().LogPath(),
                          std::span(reinterpret_cast<const std::uint8_t*>(frame.constData()),
                                    static_cast<std::size_t>(frame.size())),
                          time.toStdString());
  });
  connect(&live, &LiveCommand::ActiveChanged, this, [this](bool active) {
    // Turning reception off flushes whatever live frames the keeper still holds.
    if (!active) keeper_->FlushLive();
  });
  connect(keeper_.get(), &ArchiveKeeper::StatusText, this, &ArchiveFeatures::ShowStatus);
  historyRefresh_.setSingleShot(true);
  historyRefresh_.setInterval(kHistoryRefreshMilliseconds);
  // Refreshes only a visible history; a hidden one is refreshed when ShowHistory shows it again.
  connect(&historyRefresh_, &QTimer::timeout, this, [this] {
    if (history_ != nullptr && history_->isVisible()) history_->Refresh();
  });
  connect(keeper_.get(), &ArchiveKeeper::Changed, this, [this] {
    // Because the timer is single-shot and only started when idle, any number of changes within
    // 5000 ms leads to one refresh.
    if (!historyRefresh_.isActive()) historyRefresh_.start();
  });
}

ArchiveFeatures::~ArchiveFeatures() {
  // The history window has no Qt parent, so it has to be deleted here. The QPointer is null when
  // it was never made or was already deleted, and deleting null does nothing.
  delete history_.data();  // a window of its own, without an owner
}

void ArchiveFeatures::AddMenus() {
  QMenu* file = window_.findChild<QMenu*>(object_names::kFileMenu);
  QAction* exit = window_.findChild<QAction*>(object_names::kExitAction);
  // Without a File menu, the archive entries are left out, but View > History is still added.
  if (file != nullptr) {
    auto* add = new QAction(QStringLiteral("Add logs to the archive…"), file);
    add->setObjectName(object_names::kArchiveAddAction);
    connect(add, &QAction::triggered, this, &ArchiveFeatures::AddLogsToArchive);
    auto* automatic = new QAction(QStringLiteral("Archive opened logs and live frames"), file);
    automatic->setObjectName(object_names::kArchiveAutomaticAction);
    automatic->setCheckable(true);
    automatic->setChecked(AutomaticArchiving());
    // The switch writes the user setting directly, and its initial tick comes from that same
    // setting.
    connect(automatic, &QAction::toggled, this, [](bool on) { SetAutomaticArchiving(on); });
    // Both entries and a separator go just above Exit; a null `exit` makes Qt append them at the
    // end instead.
    file->insertAction(exit, add);
    file->insertAction(exit, automatic);
    file->insertSeparator(exit);
  }

  auto* view = new QMenu(QStringLiteral("&View"), window_.menuBar());
  view->setObjectName(object_names::kViewMenu);
  QAction* history = view->addAction(QStringLiteral("History…"));
  history->setObjectName(object_names::kHistoryAction);
  history->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
  connect(history, &QAction::triggered, this, &ArchiveFeatures::ShowHistory);
  // Before Info, which stays last.
  QAction* info = window_.findChild<QAction*>(object_names::kInfoAction);
  // A null `info` makes the menu bar append View at the end.
  window_.menuBar()->insertMenu(info, view);
}

void ArchiveFeatures::AddLogsToArchive() {
  if (!chooseLogs_) return;
  const std::optional<QStringList> logs = chooseLogs_();
  // A cancelled dialog (nullopt) or an empty choice adds nothing and shows no status.
  if (!logs || logs->isEmpty()) return;
  ShowStatus(QStringLiteral("Adding %1 %2 to the archive…")
                 .arg(logs->size())
                 .arg(logs->size() == 1 ? QStringLiteral("log") : QStringLiteral("logs")));
  keeper_->AddLogs(*logs);
}

HistoryWindow& ArchiveFeatures::History() {
  if (history_ == nullptr) {
    // The model is built before the window because the window takes it by reference. The model
    // then lives as long as this object.
    historyModel_ = std::make_unique<HistoryModel>(archivePath_, window_.View().Context().decimalSeparator);
    history_ = new HistoryWindow(*historyModel_, [this] { return window_.Open().LogsToKeep(); });
    connect(history_, &HistoryWindow::OpenFrameRequested, this, &ArchiveFeatures::OpenFrame);
  }
  return *history_;
}

void ArchiveFeatures::ShowHistory() {
  const bool made = history_ == nullptr;
  HistoryWindow& history = History();
  // Frames may have gone in while it was closed.
  if (!made) history.Refresh();
  history.show();
  history.raise();
  history.activateWindow();
}

void ArchiveFeatures::OpenFrame(const QString& log, quint64 frame) {
  // Refused while a pass is being received or logs are being loaded, since opening a log would
  // replace the frames that are being filled.
  if (window_.Live().Active() || window_.Open().Loading()) {
    ShowStatus(QStringLiteral("%1 cannot be opened while a pass is received or logs are read").arg(log));
    return;
  }
  window_.OpenLogFiles({log});
  const int stored = window_.Session().Store().RecordCount();
  // Frames are counted from 1. Example: with 1000 stored frames, frame 1500 or frame 0 only
  // produces the message, and the view stays where it was.
  if (frame == 0 || frame > static_cast<quint64>(stored)) {
    ShowStatus(QStringLiteral("frame %1 of %2 is not among the %3 frames the window holds").arg(frame).arg(log).arg(stored));
  } else {
    window_.View().MoveTo(static_cast<int>(frame));
  }
  window_.raise();
  window_.activateWindow();
}

void ArchiveFeatures::ShowStatus(const QString& text) {
  if (statusLine_ != nullptr) statusLine_->setText(text);
}

}  // namespace tavin1
