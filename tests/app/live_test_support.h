#pragma once

// A stand-in KISS TNC on a loopback port and helpers for the live tests.

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <cstdint>
#include <span>
#include <vector>

#include "ingest/kiss_recorder.h"
#include "ingest/kiss_stream.h"
#include "tools/log_generator.h"
#include "tests/app/app_test_support.h"

namespace tavin1::test {

using Bytes = std::vector<std::uint8_t>;

// The first client that connects is the window; bytes are sent to it as told.
class FakeTnc {
 public:
  bool Listen(quint16 port = 0) { return server_.listen(QHostAddress::LocalHost, port); }
  quint16 Port() const { return server_.serverPort(); }
  void Close() {
    if (client_ != nullptr) client_->abort();
    server_.close();
  }

  // Waits (bounded) for the window to connect.
  bool WaitForClient() {
    if (client_ != nullptr && client_->state() == QAbstractSocket::ConnectedState) return true;
    // The window connects from the event loop: let it run.
    QElapsedTimer waited;
    waited.start();
    while (!server_.hasPendingConnections() && waited.elapsed() < 10000) QTest::qWait(10);
    if (!server_.hasPendingConnections()) return false;
    client_ = server_.nextPendingConnection();
    return true;
  }

  void Send(const Bytes& bytes) {
    client_->write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    client_->flush();
    client_->waitForBytesWritten(1000);
  }
  void DropClient() {
    client_->abort();
    client_ = nullptr;
  }

 private:
  QTcpServer server_;
  QPointer<QTcpSocket> client_;
};

// A frame as a TNC sends it: C0, escaped bytes, C0.
inline Bytes OnTheWire(std::span<const std::uint8_t> frame) {
  Bytes out;
  AppendFramedKissFrame(out, frame);
  return out;
}

inline Bytes Joined(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// `count` telemetry frames, channel 32 counting up so each is told apart.
inline std::vector<Bytes> TelemetryFrames(int count, int first = 0) {
  std::vector<Bytes> frames;
  for (const LoggedFrame& logged : MinuteFrames(first + count)) {
    frames.emplace_back(logged.frame.Span().begin(), logged.frame.Span().end());
  }
  frames.erase(frames.begin(), frames.begin() + first);
  return frames;
}

struct RecordedLog {
  std::vector<Bytes> frames;          // every frame but the timestamp records
  std::vector<std::string> times;     // the text of each timestamp record
  bool timestampBeforeEachFrame = true;
};

// Splits a recorded log; a timestamp record must precede every frame.
inline RecordedLog ReadRecordedLog(const QString& path) {
  const QByteArray bytes = ReadBytes(path);
  RecordedLog log;
  bool timestampPending = false;
  KissStreamSplitter splitter(1 << 20);
  splitter.Feed(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())),
                [&](std::span<const std::uint8_t> frame) {
                  if (frame[0] == 9) {
                    log.times.emplace_back(frame.begin() + 1, frame.end());
                    timestampPending = true;
                    return;
                  }
                  if (!timestampPending) log.timestampBeforeEachFrame = false;
                  timestampPending = false;
                  log.frames.emplace_back(frame.begin(), frame.end());
                });
  return log;
}

}  // namespace tavin1::test
