/*
 * Runs an HTTP/1.1 stub on a free loopback port in a thread of its own, for tests. The thread's
 * QTcpServer gathers each connection's bytes until a request is complete, parses it into a Request
 * and passes it to Handle. Handle records the request under the mutex and asks the script for an
 * Answer. The Answer decides whether to write a reply, leave the connection hanging or reset it.
 * Test code reads the recorded requests through the locked accessors, and the constructor returns
 * only once the port is known.
 */
#include "tools/sids_stub/sids_test_server.h"

#include <sys/socket.h>

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <chrono>

namespace tavin1::testing {
namespace {

// '+' becomes a space before percent-decoding, so an encoded "%2B" still decodes to a plus. A pair
// without '=' gives a field with an empty value, so "a&b=1" gives ("a", "") and ("b", "1"). An
// empty body gives no fields.
std::vector<std::pair<QString, QString>> ParseForm(const QByteArray& body) {
  std::vector<std::pair<QString, QString>> fields;
  if (body.isEmpty()) return fields;
  for (const QByteArray& pair : body.split('&')) {
    const qsizetype equals = pair.indexOf('=');
    QByteArray name = equals < 0 ? pair : pair.left(equals);
    QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
    name.replace('+', ' ');
    value.replace('+', ' ');
    fields.emplace_back(QUrl::fromPercentEncoding(name), QUrl::fromPercentEncoding(value));
  }
  return fields;
}

// One connection's bytes until a whole request stands in them.
struct Connection {
  // Shared between the readyRead handler and nothing else; the lambda's captured shared_ptr keeps
  // it alive as long as the socket's connection does.
  QByteArray buffer;
};

}  // namespace

// Returns the first field with that name, or an empty string when there is none.
QString SidsTestServer::Request::Field(const QString& name) const {
  for (const auto& [key, value] : form) {
    if (key == name) return value;
  }
  return {};
}

// Header names are stored in lower case, so a mixed-case name never matches.
QByteArray SidsTestServer::Request::Header(const QByteArray& lowerName) const {
  const auto found = headers.find(lowerName);
  return found == headers.end() ? QByteArray() : found->second;
}

// The kind stays Reply, so the status, reason and body are always written.
SidsTestServer::Answer SidsTestServer::Answer::Status(int status, QByteArray reason, QByteArray body) {
  Answer answer;
  answer.status = status;
  answer.reason = std::move(reason);
  answer.body = std::move(body);
  return answer;
}

class SidsTestServer::Thread : public QThread {
 public:
  explicit Thread(SidsTestServer& owner) : owner_(owner) {}
  std::future<quint16> Port() { return port_.get_future(); }

 protected:
  // The server lives on this thread's stack and is destroyed when exec returns after quit(). Port
  // 0 lets the system choose a free port, and a failed listen reports port 0.
  void run() override {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
      port_.set_value(0);
      return;
    }
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
      while (QTcpSocket* socket = server.nextPendingConnection()) {
        // Each connection gets its own buffer, so two clients' partial requests never mix.
        auto connection = std::make_shared<Connection>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, connection] {
          connection->buffer += socket->readAll();
          Serve(socket, *connection);
        });
      }
    });
    // The promise is set before exec, so the waiting constructor is released even before any
    // connection arrives.
    port_.set_value(server.serverPort());
    exec();
  }

 private:
  // Loops so that several requests arriving in one read are each answered in turn. It returns as
  // soon as the header end or the full body is not yet buffered, and the next readyRead resumes.
  void Serve(QTcpSocket* socket, Connection& connection) {
    for (;;) {
      const qsizetype headerEnd = connection.buffer.indexOf("\r\n\r\n");
      if (headerEnd < 0) return;
      Request request;
      const QList<QByteArray> lines = connection.buffer.left(headerEnd).split('\n');
      const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
      request.method = requestLine.value(0);
      request.target = requestLine.value(1);
      qsizetype length = 0;
      for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon < 0) continue;
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        request.headers[name] = value;
        // A missing or unparsable Content-Length counts as 0, so the request has no body.
        if (name == "content-length") length = value.toLongLong();
      }
      // Example: with the blank line at 40 and Content-Length 10, the request needs 54 bytes, 40 +
      // 4 + 10.
      if (connection.buffer.size() < headerEnd + 4 + length) return;
      request.body = connection.buffer.mid(headerEnd + 4, length);
      // Only this request's bytes are removed, so any pipelined follow-up stays in the buffer for
      // the next turn of the loop.
      connection.buffer.remove(0, headerEnd + 4 + length);
      request.form = ParseForm(request.body);
      request.at = std::chrono::steady_clock::now();
      const Answer answer = owner_.Handle(std::move(request));
      if (answer.kind == Answer::Kind::Hang) {
        // Nothing is read or written on this connection any more.
        QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
        return;
      }
      if (answer.kind == Answer::Kind::Reset) {
        // A linger time of 0 makes the close a reset.
        const linger hard{1, 0};
        ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        // abort() closes at once without flushing, so the client sees the reset.
        socket->abort();
        return;
      }
      QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + answer.reason + "\r\n";
      for (const auto& [name, value] : answer.headers) reply += name + ": " + value + "\r\n";
      // Content-Type and Content-Length are always added after the script's headers, whatever
      // those hold.
      reply += "Content-Type: text/plain\r\nContent-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n";
      reply += answer.body;
      socket->write(reply);
    }
  }

  SidsTestServer& owner_;
  std::promise<quint16> port_;
};

// The future is taken before start(), so the thread cannot set the promise before anyone holds it.
SidsTestServer::SidsTestServer(Script script) : script_(std::move(script)), thread_(std::make_unique<Thread>(*this)) {
  std::future<quint16> port = thread_->Port();
  thread_->start();
  // Blocks until the thread listens; port_ is 0 when listening failed.
  port_ = port.get();
}

SidsTestServer::~SidsTestServer() {
  // quit() ends the thread's exec loop, and wait() makes sure the server and its sockets are gone
  // before the members go.
  thread_->quit();
  thread_->wait();
}

QString SidsTestServer::Url(const QString& path) const {
  return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}

void SidsTestServer::SetScript(Script script) {
  std::lock_guard lock(mutex_);
  script_ = std::move(script);
}

std::vector<SidsTestServer::Request> SidsTestServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

int SidsTestServer::RequestCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(requests_.size());
}

// Polls every 5 ms instead of using an event loop. It returns true at once when `count` requests
// have already come, and false once the time since the start exceeds `timeoutMs`.
bool SidsTestServer::WaitForRequests(int count, int timeoutMs) const {
  QElapsedTimer timer;
  timer.start();
  while (RequestCount() < count) {
    if (timer.elapsed() > timeoutMs) return false;
    QThread::msleep(5);
  }
  return true;
}

// The script runs while the mutex is held, so it must not call SetScript, Requests or
// RequestCount, which would lock the same non-recursive mutex again.
SidsTestServer::Answer SidsTestServer::Handle(Request request) {
  std::lock_guard lock(mutex_);
  // The index is the count before this request is added, so the first request gets 0.
  const int index = static_cast<int>(requests_.size());
  requests_.push_back(std::move(request));
  // Without a script, every request gets the default Answer: 201 Created with an empty body.
  return script_ ? script_(requests_.back(), index) : Answer{};
}

}  // namespace tavin1::testing
