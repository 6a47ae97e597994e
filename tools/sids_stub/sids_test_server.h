#pragma once

#include <QByteArray>
#include <QString>
#include <QThread>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace tavin1::testing {

// A telemetry server for tests and benchmarks: a real HTTP/1.1 server on a
// free loopback port, in a thread of its own, that records every request and
// answers as its script says. Keep-alive, Content-Length bodies only.
class SidsTestServer {
 public:
  struct Request {
    QByteArray method;
    QByteArray target;                        // path and query
    std::map<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
    std::vector<std::pair<QString, QString>> form;  // the body's fields, decoded, in order
    std::chrono::steady_clock::time_point at;       // when it was complete

    QString Field(const QString& name) const;
    QByteArray Header(const QByteArray& lowerName) const;
  };

  struct Answer {
    enum class Kind { Reply, Hang, Reset };
    Kind kind = Kind::Reply;
    int status = 201;
    QByteArray reason = "Created";
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    static Answer Status(int status, QByteArray reason, QByteArray body = {});
    static Answer NoAnswer() { return Of(Kind::Hang); }
    static Answer ResetConnection() { return Of(Kind::Reset); }
    static Answer Of(Kind kind) {
      Answer answer;
      answer.kind = kind;
      return answer;
    }
  };

  // `index` counts the requests from 0.
  using Script = std::function<Answer(const Request& request, int index)>;

  explicit SidsTestServer(Script script = {});
  ~SidsTestServer();
  SidsTestServer(const SidsTestServer&) = delete;
  SidsTestServer& operator=(const SidsTestServer&) = delete;

  quint16 Port() const { return port_; }
  QString Url(const QString& path = QStringLiteral("/api/telemetry/")) const;
  void SetScript(Script script);
  std::vector<Request> Requests() const;
  int RequestCount() const;
  // Waits (without an event loop of the caller's) until `count` requests came.
  bool WaitForRequests(int count, int timeoutMs) const;

 private:
  class Thread;
  Answer Handle(Request request);

  mutable std::mutex mutex_;
  Script script_;
  std::vector<Request> requests_;
  std::unique_ptr<Thread> thread_;
  quint16 port_ = 0;
};

}  // namespace tavin1::testing
