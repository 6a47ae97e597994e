/*
 * Writes telemetry frames into the station archive on a low-priority thread of its own, and
 * supplies helpers for the archive path, the automatic-archiving setting and the import report
 * text. On the owner's thread, Run counts each job in pending_ and queues it to workerContext_.
 * Because every job goes to the same context object, jobs run in the order they were given. Each
 * job opens or reuses the single Archive held by Worker, then queues Finished back to the owner,
 * which emits StatusText, Changed and, once the count drops to zero, Idle. Live frames collect in
 * liveFrames_ and go out as one job when the timer fires, the log path changes or FlushLive is
 * called.
 */
#include "app/archive_keeper.h"

#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "app/user_folders.h"
#include "archive/utc_time.h"

namespace tavin1 {

namespace {

// Key under which the on/off choice is stored in RememberedChoices.
const QString kAutomaticKey = QStringLiteral("ArchiveAutomatically");

QString FromStd(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

QString WindowArchivePath(const QString& chosen) {
  // An explicit path wins as given; only an empty one falls back to the default under the writable
  // generic data folder.
  if (!chosen.isEmpty()) return chosen;
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  return QDir(folder).filePath(QStringLiteral("tavin1-decoder/archive.sqlite"));
}

// A choice that was never stored reads as true, so archiving is on until the user turns it off.
bool AutomaticArchiving() { return RememberedChoices().value(kAutomaticKey, true).toBool(); }

void SetAutomaticArchiving(bool on) { RememberedChoices().setValue(kAutomaticKey, on); }

QString AddedToArchiveText(const LogImportResult& result) {
  std::uint64_t frames = 0;
  AddCounts added;
  QStringList unread;
  for (const LogImportReport& log : result.logs) {
    // An unreadable log adds nothing to the counts and is named with its error at the end of the
    // text.
    if (!log.readable) {
      unread.append(QStringLiteral("%1 (%2)").arg(QFile::decodeName(QByteArray::fromStdString(log.path)), FromStd(log.error)));
      continue;
    }
    frames += log.counts.telemetryFrames;
    added += log.added;
  }
  // Logs read are all logs minus the unreadable ones, so the wording uses the readable count: with
  // 3 logs and 1 unreadable it says "from 2 logs".
  const qsizetype read = static_cast<qsizetype>(result.logs.size()) - unread.size();
  QString text = QStringLiteral("Added to the archive from %1 %2: %3 telemetry frames, %4 new to the archive, %5 already in it")
                     .arg(read)
                     .arg(read == 1 ? QStringLiteral("log") : QStringLiteral("logs"))
                     .arg(frames)
                     .arg(added.added)
                     .arg(frames - added.added);
  if (!unread.isEmpty()) text += QStringLiteral("; not read: ") + unread.join(QStringLiteral(", "));
  return text;
}

// The worker's side: one Archive connection, opened on first use and kept.
struct ArchiveKeeper::Worker {
  std::string path;
  bool defaultFile = false;
  std::unique_ptr<Archive> archive;

  // Nullptr with the reason in `error`.
  Archive* Get(std::string& error) {
    // Opened lazily by the first job and then kept. A failed open leaves archive null, so the next
    // job tries again.
    if (archive) return archive.get();
    // The default file's folder is made on first use; a file the user named
    // must be in a folder that exists, as any output file.
    if (defaultFile) QDir().mkpath(QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).absolutePath());
    Archive::Opened opened = Archive::Open(path);
    if (!opened.archive) {
      error = opened.error;
      return nullptr;
    }
    archive = std::move(opened.archive);
    return archive.get();
  }
};

// The path is converted to the file-system encoding once here, because the worker uses only
// std::string.
ArchiveKeeper::ArchiveKeeper(QString archivePath, QObject* parent)
    : QObject(parent), archivePath_(std::move(archivePath)), worker_(std::make_shared<Worker>()) {
  worker_->path = QFile::encodeName(archivePath_).toStdString();
  // A path equal to the default counts as the default file even when it was given explicitly, so
  // its folder is made too.
  worker_->defaultFile = archivePath_ == WindowArchivePath();
  // Created without a parent so it can be moved to thread_; deleteLater on the thread's finished
  // signal destroys it on that thread.
  workerContext_ = new QObject;
  workerContext_->moveToThread(&thread_);
  connect(&thread_, &QThread::finished, workerContext_, &QObject::deleteLater);
  thread_.setObjectName(QStringLiteral("archive"));
  thread_.start(QThread::LowPriority);
  // Single-shot timer that AddLiveFrame starts only when it is idle, so the first held frame waits
  // at most kLiveFlushMilliseconds however many follow.
  liveTimer_.setSingleShot(true);
  liveTimer_.setInterval(kLiveFlushMilliseconds);
  connect(&liveTimer_, &QTimer::timeout, this, &ArchiveKeeper::FlushLive);
}

ArchiveKeeper::~ArchiveKeeper() {
  // Queues the held live frames before the closing job; queued calls run in order, so they are
  // written before the connection closes.
  FlushLive();
  // The jobs given run to their end (a log's frames are committed batch by
  // batch, so even a kill here loses nothing already written); then the
  // connection closes on the thread that used it.
  QMetaObject::invokeMethod(
      workerContext_,
      [worker = worker_, thread = &thread_] {
        // The Archive is destroyed on the worker thread, the thread that opened and used it.
        worker->archive.reset();
        thread->quit();
      },
      Qt::QueuedConnection);
  thread_.wait();
}

void ArchiveKeeper::Run(std::function<void(Worker&)> job) {
  // Incremented on the owner's thread and decremented only in Finished on that same thread, so the
  // count needs no locking.
  ++pending_;
  QMetaObject::invokeMethod(
      workerContext_, [worker = worker_, job = std::move(job)] { job(*worker); }, Qt::QueuedConnection);
}

void ArchiveKeeper::Finished(const QString& text, bool changed) {
  --pending_;
  if (!text.isEmpty()) emit StatusText(text);
  if (changed) emit Changed();
  if (pending_ == 0) emit Idle();
}

namespace {

std::vector<std::string> StdPaths(const QStringList& logs) {
  std::vector<std::string> paths;
  paths.reserve(static_cast<std::size_t>(logs.size()));
  for (const QString& log : logs) paths.push_back(QFile::encodeName(log).toStdString());
  return paths;
}

}  // namespace

void ArchiveKeeper::ArchiveLoadedLogs(const QStringList& logs) {
  // Automatic loads stay silent unless something fails, because report is false.
  if (logs.isEmpty() || !AutomaticArchiving()) return;
  AddLogsJob(logs, /*report=*/false);
}

void ArchiveKeeper::AddLogs(const QStringList& logs) {
  if (logs.isEmpty()) return;
  AddLogsJob(logs, /*report=*/true);
}

void ArchiveKeeper::AddLogsJob(const QStringList& logs, bool report) {
  // Paths are converted before queuing, so the job holds its own std::string copies and never
  // reads the QStringList.
  Run([this, paths = StdPaths(logs), report](Worker& worker) {
    std::string error;
    QString text;
    bool changed = false;
    if (Archive* archive = worker.Get(error)) {
      const LogImportResult result = ImportLogs(*archive, paths);
      // Any log that added, backfilled or introduced a source marks the history as changed.
      for (const LogImportReport& log : result.logs) changed = changed || log.added.added + log.added.earlier + log.added.newSource > 0;
      // An archive failure replaces the report even when report is false, so errors always reach
      // the status line.
      if (result.archiveFailed) {
        text = FromStd(archive->Error());
      } else if (report) {
        text = AddedToArchiveText(result);
      }
    } else {
      text = FromStd(error);
    }
    // Queued back to the owner's thread, because Finished emits signals and changes pending_.
    QMetaObject::invokeMethod(this, [this, text, changed] { Finished(text, changed); }, Qt::QueuedConnection);
  });
}

void ArchiveKeeper::AddLiveFrame(const QString& logPath, std::span<const std::uint8_t> frame,
                                 const std::string& receiveText) {
  // Frames of any other length are dropped silently, as is everything while automatic archiving is
  // off.
  if (frame.size() != kArchiveFrameLength || !AutomaticArchiving()) return;
  // When the log changes, the frames of the previous log are sent under that log's own source
  // before the position counter restarts.
  if (logPath != liveLog_) {
    FlushLive();
    liveLog_ = logPath;
    livePosition_ = 0;
  }
  IncomingFrame& incoming = liveFrames_.emplace_back();
  std::memcpy(incoming.bytes.data(), frame.data(), kArchiveFrameLength);
  incoming.receiveText = receiveText;
  incoming.received = ParseReceiveTime(receiveText);
  // Positions count from 1 within the current live log: the first frame after a log change gets 1.
  incoming.position = ++livePosition_;
  if (!liveTimer_.isActive()) liveTimer_.start();
}

void ArchiveKeeper::FlushLive() {
  liveTimer_.stop();
  if (liveFrames_.empty()) return;
  // With no log path, the source name stays empty.
  SourceRef source{SourceKind::Live, liveLog_.isEmpty() ? std::string() : SourceName(QFile::encodeName(liveLog_).toStdString()), {}};
  // The frames are moved into the job, so the owner keeps no copy while the worker writes them.
  Run([this, source = std::move(source), frames = std::move(liveFrames_)](Worker& worker) {
    std::string error;
    QString text;
    bool changed = false;
    if (Archive* archive = worker.Get(error)) {
      AddCounts counts;
      if (archive->Add(source, frames, &counts)) {
        changed = counts.added + counts.earlier + counts.newSource > 0;
      } else {
        text = FromStd(archive->Error());
      }
    } else {
      text = FromStd(error);
    }
    QMetaObject::invokeMethod(this, [this, text, changed] { Finished(text, changed); }, Qt::QueuedConnection);
  });
  // Puts the moved-from vector into a defined empty state for the next batch.
  liveFrames_.clear();
}

}  // namespace tavin1
