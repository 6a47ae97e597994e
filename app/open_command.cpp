#include "app/open_command.h"

#include <QCoreApplication>
#include <QFile>

#include "telemetry/channel_catalogue.h"
#include "app/frame_view.h"

namespace tavin1 {

namespace {

QString FolderOf(const QString& path) {
  const qsizetype slash = path.lastIndexOf(u'/');
  return slash < 0 ? QString() : path.left(slash == 0 ? 1 : slash);
}

QString FileNameOf(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

}  // namespace

qsizetype DialogTextLength(const QStringList& paths) {
  if (paths.isEmpty()) return 0;
  if (paths.size() == 1) return paths.first().size() + 1;
  qsizetype length = FolderOf(paths.first()).size() + 1;
  for (const QString& path : paths) length += FileNameOf(path).size() + 1;
  return length + 1;
}

// After each log, whether it could be read or not: its last call signs,
// channel 32 selected and charted, the view refreshed.
void OpenCommand::ShowLoadedLog(const LoadReport& report) {
  if (report.lastCallSigns) {
    view_.ShowCallSigns(*report.lastCallSigns);
  } else if (session_.Store().RecordCount() == 0) {
    view_.ShowCallSigns({});  // no frame of this load to name
  }
  view_.SelectChannel(kChannelAfterLoad);
}

OpenCommand::OpenCommand(TelemetrySession& session, FrameView& view, QObject* parent)
    : QObject(parent), session_(session), view_(view) {}

OpenCommand::Outcome OpenCommand::Run(const ChooseLogFiles& chooseFiles) {
  // Waiting events run during a load: a second load started from there
  // would empty the store under the first and mix their frames.
  if (loading_) return Outcome::Loaded;
  BeginLoad();
  const std::optional<QStringList> chosen = chooseFiles ? chooseFiles() : std::nullopt;
  if (chosen) {
    if (DialogTextLength(*chosen) > kDialogTextRoom) {
      // The store is empty now; the view says so instead of showing frames
      // that are gone.
      view_.ShowCallSigns({});
      view_.ShowEmptyStore();
      return Outcome::TooManyFiles;
    }
    SetSelection(*chosen);
  }
  LoadEntries(selection_.Items());
  return Outcome::Loaded;
}

void OpenCommand::LoadSelection(const QStringList& paths) {
  if (loading_) return;
  BeginLoad();
  SetSelection(paths);
  LoadEntries(selection_.Items());
}

std::vector<LoadReport> OpenCommand::LoadLogs(const QStringList& paths) {
  if (loading_) return {};
  BeginLoad();
  return LoadEntries(paths);
}

void OpenCommand::BeginLiveLog(const QString& logPath, const KissReaderCarry& carryIn) {
  BeginLoad();
  SetSelection({logPath});
  currentInputFile_ = logPath;
  loadedLogs_ = {logPath};
  carryIn_ = carryIn;
  loadedIdentities_.clear();
  reports_.clear();
}

void OpenCommand::BeginLoad() {
  InitChannelCatalogue(session_.Store(), &view_);
  view_.ClearValueBoxes();
  session_.ResetRecords();
  loadedLogs_.clear();
  loadedIdentities_.clear();
}

void OpenCommand::SetSelection(const QStringList& paths) {
  selection_.Clear();
  for (const QString& path : paths) selection_.Add(path);
}

// `paths` is a copy: a command the user starts while events are let through
// may rebuild the selection under the loop.
std::vector<LoadReport> OpenCommand::LoadEntries(QStringList paths) {
  std::vector<LoadReport> reports;
  reports.reserve(static_cast<std::size_t>(paths.size()));
  loading_ = true;
  stopRequested_ = false;
  emit LoadingChanged(true);
  // Between blocks the window answers (Exit above all); the commands that
  // would disturb the load are disabled meanwhile.
  const auto keepReading = [this] {
    emit BlockRead();
    QCoreApplication::processEvents();
    return !stopRequested_;
  };
  carryIn_ = session_.Reader().Carry();
  // A log's receive times are shown as it holds them.
  view_.SetReceiveTimeZone({});
  QStringList readable;
  std::vector<LogIdentity> identities;
  for (const QString& path : paths) {
    currentInputFile_ = path;
    emit LogStarting(path);
    // Lets the status line show the path.
    QCoreApplication::processEvents();
    if (stopRequested_) break;
    // Taken before the read: a log that grows while it is read counts as changed.
    const LogIdentity identity = LogIdentity::Of(path);
    reports.push_back(session_.LoadKissLog(QFile::encodeName(path).toStdString(), keepReading));
    if (stopRequested_) break;
    ShowLoadedLog(reports.back());
    if (reports.back().readable) {
      readable.append(path);
      identities.push_back(identity);
    }
  }
  const bool stopped = stopRequested_;
  loading_ = false;
  stopRequested_ = false;
  emit LoadingChanged(false);
  loadedLogs_ = readable;
  loadedIdentities_ = std::move(identities);
  if (!stopped && !reports.empty()) {
    reports_ = reports;
    emit LoadFinished();
  }
  return reports;
}

WriteGuard OpenCommand::LogsToKeep() const {
  std::vector<std::string> selection;
  for (const QString& path : selection_.Items()) selection.push_back(QFile::encodeName(path).toStdString());
  return SelectionGuard(QFile::encodeName(currentInputFile_).toStdString(), selection);
}

LogIdentity LogIdentity::Of(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return {};
  return {true, info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

bool LogIdentity::operator==(const LogIdentity& other) const {
  return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
         modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

QString OpenCommand::ChangedSinceLoad() const {
  if (loadedIdentities_.size() != static_cast<std::size_t>(loadedLogs_.size())) return {};
  for (qsizetype i = 0; i < loadedLogs_.size(); ++i) {
    if (!(LogIdentity::Of(loadedLogs_[i]) == loadedIdentities_[static_cast<std::size_t>(i)])) return loadedLogs_[i];
  }
  return {};
}

}  // namespace tavin1
