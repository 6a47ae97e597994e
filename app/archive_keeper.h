#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include "archive/archive.h"
#include "archive/archive_import.h"

namespace tavin1 {

// The archive the window uses: `chosen` (--archive FILE) when given, else
// $XDG_DATA_HOME/tavin1-decoder/archive.sqlite.
QString WindowArchivePath(const QString& chosen = {});

// Whether opened logs and live frames go into the archive by themselves;
// on until the user turns it off.
bool AutomaticArchiving();
void SetAutomaticArchiving(bool on);

// Puts frames into the archive on a thread of its own, with a connection of
// its own, so that neither a load nor a live pass ever waits for the disk.
// Jobs run one after another in the order given.
class ArchiveKeeper final : public QObject {
  Q_OBJECT

 public:
  // Live frames are sent to the archive in batches at most this far apart.
  static constexpr int kLiveFlushMilliseconds = 1000;

  explicit ArchiveKeeper(QString archivePath, QObject* parent = nullptr);
  // Waits for the job under way; live frames held back are written first.
  ~ArchiveKeeper() override;

  const QString& ArchivePath() const { return archivePath_; }

  // Every frame of logs the window loaded, read again from the files; only
  // when automatic archiving is on. Only errors are reported.
  void ArchiveLoadedLogs(const QStringList& logs);
  // File > "Add logs to the archive…": always, and the counts are reported.
  void AddLogs(const QStringList& logs);
  // One telemetry frame (149 bytes, KISS command byte first) of the live log
  // being recorded, with the receive-time text it was recorded with; only
  // when automatic archiving is on.
  void AddLiveFrame(const QString& logPath, std::span<const std::uint8_t> frame, const std::string& receiveText);
  // Sends the live frames held back now (the pass ended).
  void FlushLive();

  // Jobs given and not finished yet.
  int Pending() const { return pending_; }

 signals:
  // Words for the status line: an archive error, or what an Add did.
  void StatusText(const QString& text);
  // Frames were committed: the history may have changed.
  void Changed();
  // The last job given is done.
  void Idle();

 private:
  struct Worker;
  void Run(std::function<void(Worker&)> job);
  void AddLogsJob(const QStringList& logs, bool report);
  void Finished(const QString& text, bool changed);

  QString archivePath_;
  QThread thread_;
  QObject* workerContext_ = nullptr;  // lives on thread_
  std::shared_ptr<Worker> worker_;    // touched on thread_ only
  int pending_ = 0;

  QString liveLog_;
  std::uint64_t livePosition_ = 0;
  std::vector<IncomingFrame> liveFrames_;
  QTimer liveTimer_;
};

// "Added to the archive from 2 logs: 1200 telemetry frames, 1000 new to the
// archive, 200 already in it", with the logs that could not be read after it.
QString AddedToArchiveText(const LogImportResult& result);

}  // namespace tavin1
