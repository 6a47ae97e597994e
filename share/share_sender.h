#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "share/share_queue.h"
#include "share/share_server.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace tavin1 {

struct ShareSenderOptions {
  int maxInFlight = 6;  // Qt opens at most six connections to one server
  std::chrono::milliseconds transferTimeout{30000};
  // After a failed try a server waits this long, twice as long after each
  // further failure in a row, up to maxRetryDelay; a Retry-After answer
  // sets the wait instead.
  std::chrono::milliseconds firstRetryDelay{10000};
  std::chrono::milliseconds maxRetryDelay{std::chrono::hours(1)};
  // A batch run ends some time: after this many failed tries in a row a
  // server is left for this run (its frames stay queued). 0: never.
  int maxFailuresInARow = 0;
  // A batch run also leaves a server that asks it to wait longer than this.
  // 0: any wait is waited.
  std::chrono::milliseconds longestWait{0};
};

// Sends the queue's waiting frames to their servers in the background, a
// few at a time, and records each outcome in the queue: a 2xx delivers the
// frame; 408, 429, 5xx, a timeout or a network error keep it for a later
// try; any other answer refuses it with the server's words. The queue is
// the only state that matters: a new sender on the same file goes on where
// a killed one stopped, resending at most the frames that were in flight.
class ShareSender : public QObject {
  Q_OBJECT

 public:
  ShareSender(ShareQueue& queue, std::vector<ShareServer> servers, ShareSenderOptions options,
              QObject* parent = nullptr);
  ~ShareSender() override;

  // Frames were queued: send them now unless their server is waiting.
  void Wake();

  std::int64_t DeliveredCount() const { return delivered_; }
  std::int64_t RefusedCount() const { return refused_; }
  // The latest failure, in words, with its server; empty after that server
  // took a frame again.
  const QString& LastError() const { return lastError_; }
  const std::vector<ShareServer>& Servers() const { return servers_; }
  bool GaveUp(const std::string& server) const { return givenUp_.count(server) != 0; }

 signals:
  // A frame's outcome: ShareQueue::State as an int (Waiting when it will be
  // tried again later) and, unless delivered, the server's answer or the
  // error in words.
  void FrameFinished(qint64 id, int state, const QString& answer);
  // Nothing in flight and no waiting frame this sender will still try.
  void Drained();
  // Counts or the last error changed.
  void StatusChanged();

 private:
  struct ServerState {
    int failuresInARow = 0;
    std::int64_t holdUntil = 0;
    int inFlight = 0;
  };

  void Pump();
  void Send(const ShareQueue::Pending& frame);
  void OnFinished(QNetworkReply* reply, std::int64_t id, const std::string& server);
  void Flush();
  std::vector<std::string> ActiveServers(std::int64_t now) const;

  ShareQueue& queue_;
  std::vector<ShareServer> servers_;
  std::map<std::string, std::string> tokens_;
  ShareSenderOptions options_;
  QNetworkAccessManager* network_;
  QTimer wakeTimer_;
  QTimer flushTimer_;
  std::map<std::int64_t, std::string> inFlight_;  // id -> server
  std::vector<ShareQueue::Outcome> outcomes_;
  std::map<std::string, ServerState> serverStates_;
  std::set<std::string> givenUp_;
  std::int64_t delivered_ = 0;
  std::int64_t refused_ = 0;
  QString lastError_;
  QString lastErrorServer_;
  bool drained_ = false;
};

// How long a Retry-After header asks to wait, from `now` (ms since the
// epoch): delay seconds or an HTTP date. Negative when absent or unreadable.
std::int64_t RetryAfterMs(const QByteArray& value, std::int64_t now);

// A server's answer as the refused list keeps it: "HTTP 400 Bad Request:
// <body>", the body cut to 200 characters and control characters written out.
std::string ServerAnswerText(int status, const QByteArray& reason, const QByteArray& body);

}  // namespace tavin1
