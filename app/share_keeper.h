#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include "app/share_settings.h"
#include "share/log_frames.h"
#include "share/share_queue.h"

namespace tavin1 {

// Shares frames with the telemetry servers on a thread of its own: the
// queue's synced writes, its reads and the network all happen there, so the
// window never waits for the disk or a server. Frames already waiting in
// the queue go out as soon as sharing is on, also those of earlier runs.
class ShareKeeper final : public QObject {
  Q_OBJECT

 public:
  struct Status {
    std::int64_t shared = 0;   // delivered since the window started
    std::int64_t waiting = 0;  // in the queue for the servers of the settings
    std::int64_t withoutReceiveTime = 0;  // live frames not shared
    QString lastError;         // the latest server error in words, with its server
  };

  explicit ShareKeeper(QObject* parent = nullptr);
  // Waits for the job under way; frames handed over are queued first.
  ~ShareKeeper() override;

  // Shares as `settings` say from now on; off or not valid: nothing is
  // queued or sent (frames queued stay for later).
  void Apply(const ShareSettings& settings);
  const ShareSettings& Settings() const { return settings_; }
  // On, and the settings valid.
  bool Sharing() const { return sharing_; }

  // A telemetry frame (149 bytes, KISS command byte first) as it was
  // recorded, with its receive-time text (UTC). Queued for every server.
  void AddLiveFrame(const QByteArray& frame, const QByteArray& receiveTime);
  // Every telemetry frame of these logs, read again from the files.
  // LogsQueued says what was found.
  void ShareLogs(const QStringList& logs);
  // The refused list, newest first; answered by RefusedListed.
  void ListRefused();

  const Status& CurrentStatus() const { return status_; }
  // "shared 3, waiting 2", then the last error; empty while not sharing.
  QString StatusText() const;
  // Jobs given and not finished yet.
  int Pending() const { return pending_; }

 signals:
  void StatusChanged();
  void LogsQueued(const QString& text);
  void RefusedListed(const std::vector<tavin1::ShareQueue::RefusedFrame>& refused);
  // The last job given is done.
  void Idle();

 private:
  struct Worker;
  void Run(std::function<void(Worker&)> job);
  void Finished();

  ShareSettings settings_;
  bool sharing_ = false;
  StationSettings station_;
  std::vector<std::string> servers_;  // their queue keys
  Status status_;
  QThread thread_;
  QObject* workerContext_ = nullptr;  // lives on thread_
  std::shared_ptr<Worker> worker_;
  int pending_ = 0;
};

// What queuing logs found, for the status line.
QString LogsQueuedText(const LogQueueResult& result);

}  // namespace tavin1
