/*
 * Keeps a live link to a TNC over a serial port or TCP, records every received frame into a log
 * and hands it to the sink for display. Start opens the log, then calls Connect. A lost link moves
 * to Waiting, and the single-shot retry timer calls Connect again. A failed log write ends
 * reception without retrying. Every state change emits StateChanged, and StatusText builds the
 * status line from the state, the target and the counters.
 */
#include "ui/live_reception.h"

#include <QDir>
#include <QFile>
#include <QSerialPort>
#include <QTcpSocket>

namespace tavin1 {

namespace {
// The timer is single-shot and restarted on each loss, so attempts come 3 s apart; StatusText
// shows this interval as "3" seconds.
constexpr int kRetryMilliseconds = 3000;
// A host that drops packets would otherwise keep a connect pending for minutes.
constexpr int kConnectTimeoutMilliseconds = 5000;
constexpr qint64 kReadChunk = 64 * 1024;
}  // namespace

LiveReception::LiveReception(FrameSink sink, QObject* parent) : QObject(parent), sink_(std::move(sink)) {
  retryTimer_.setSingleShot(true);
  retryTimer_.setInterval(kRetryMilliseconds);
  connect(&retryTimer_, &QTimer::timeout, this, &LiveReception::Connect);
  connectTimer_.setSingleShot(true);
  connectTimer_.setInterval(kConnectTimeoutMilliseconds);
  connect(&connectTimer_, &QTimer::timeout, this, [this] { OnLost(QStringLiteral("no answer")); });
}

LiveReception::~LiveReception() {
  CloseDevice();
  recorder_.Stop();
}

// Stop runs first, so a second Start closes the earlier link and log before the counters are
// reset. If the log cannot start, the status names the folder instead of a log path, and no
// connection is tried.
bool LiveReception::Start(const TncTarget& target, const QString& recordFolder) {
  Stop();
  target_ = target;
  telemetryFrames_ = 0;
  otherFrames_ = 0;
  notStored_ = 0;
  everConnected_ = false;
  lastError_.clear();
  // A station script may name a folder not made yet; Documents may be missing.
  QDir().mkpath(recordFolder);
  const bool started = recorder_.Start(QFile::encodeName(recordFolder).toStdString(), std::chrono::system_clock::now());
  logPath_ = QFile::decodeName(QByteArray::fromStdString(recorder_.Path()));
  if (!started) {
    lastError_ = QString::fromLocal8Bit(recorder_.Error());
    logPath_ = recordFolder;
    SetState(State::CannotRecord);
    return false;
  }
  Connect();
  return true;
}

void LiveReception::Stop() {
  if (!Active()) return;
  retryTimer_.stop();
  CloseDevice();
  if (!recorder_.Stop()) {
    lastError_ = QString::fromLocal8Bit(recorder_.Error());
    SetState(State::RecordingFailed);
    return;
  }
  SetState(State::Stopped);
}

// device_ is cleared and the device's signals to this object are cut before closing. This keeps an
// error or disconnect emitted by the close itself from reaching OnLost. deleteLater is used
// because this may run inside one of that device's own signals.
void LiveReception::CloseDevice() {
  connectTimer_.stop();
  if (device_ == nullptr) return;
  QIODevice* device = device_;
  device_ = nullptr;
  device->disconnect(this);
  device->close();
  device->deleteLater();
}

void LiveReception::SetState(State state) {
  state_ = state;
  emit StateChanged();
}

void LiveReception::Connect() {
  CloseDevice();
  splitter_.Restart();
  SetState(State::Connecting);
  if (target_.kind == TncTarget::Kind::Serial) {
    auto* port = new QSerialPort(target_.device, this);
    device_ = port;
    port->setBaudRate(target_.speed);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
    // A serial port opens at once. Failure goes straight to OnLost, where the Connecting state
    // leads to a retry, and success goes straight to OnConnected.
    if (!port->open(QIODevice::ReadOnly)) {
      OnLost(port->errorString());
      return;
    }
    connect(port, &QSerialPort::readyRead, this, &LiveReception::OnReadable);
    connect(port, &QSerialPort::errorOccurred, this, [this, port](QSerialPort::SerialPortError error) {
      if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError) return;
      OnLost(port->errorString());
    });
    OnConnected();
    return;
  }
  auto* socket = new QTcpSocket(this);
  device_ = socket;
  connect(socket, &QTcpSocket::connected, this, &LiveReception::OnConnected);
  connect(socket, &QTcpSocket::readyRead, this, &LiveReception::OnReadable);
  connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError error) {
    // Bytes that came with the close are still frames.
    if (error == QAbstractSocket::RemoteHostClosedError) OnReadable();
    // After the read above, the device may already be closed by a failed recording or an earlier
    // loss, so a stale socket reports nothing.
    if (device_ != socket) return;
    OnLost(error == QAbstractSocket::RemoteHostClosedError ? QStringLiteral("closed by the TNC") : socket->errorString());
  });
  connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
    OnReadable();
    if (device_ == socket) OnLost(QStringLiteral("closed by the TNC"));
  });
  // A TCP connect is asynchronous. If connected has not arrived after 5 s, the timer ends the
  // attempt as "no answer".
  connectTimer_.start();
  socket->connectToHost(target_.host, target_.port, QIODevice::ReadOnly);
}

void LiveReception::OnConnected() {
  connectTimer_.stop();
  everConnected_ = true;
  lastError_.clear();
  SetState(State::Connected);
}

void LiveReception::OnLost(const QString& reason) {
  // A loss is acted on only while connecting or connected, so a late timer or signal after Stop or
  // a failed recording starts no retry.
  if (state_ != State::Connecting && state_ != State::Connected) return;
  lastError_ = reason;
  CloseDevice();
  // A frame cut off by the drop is lost; the next connection starts clean.
  splitter_.Restart();
  SetState(State::Waiting);
  retryTimer_.start();
}

void LiveReception::OnReadable() {
  char chunk[kReadChunk];
  bool any = false;
  while (device_ != nullptr && state_ == State::Connected) {
    const qint64 n = device_->read(chunk, sizeof chunk);
    if (n <= 0) break;
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(chunk), static_cast<std::size_t>(n));
    bool recording = true;
    splitter_.Feed(bytes, [&](std::span<const std::uint8_t> frame) {
      if (recording) recording = TakeFrame(frame);
      any = true;
    });
    // After a failed write, the rest of the chunk is not recorded, the device is closed and the
    // retry timer is stopped, so reception ends instead of reconnecting.
    if (!recording) {
      lastError_ = QString::fromLocal8Bit(recorder_.Error());
      CloseDevice();
      retryTimer_.stop();
      SetState(State::RecordingFailed);
      break;
    }
  }
  if (any) emit FramesReceived();
}

bool LiveReception::TakeFrame(std::span<const std::uint8_t> frame) {
  const std::vector<std::uint8_t> records = RecordedFrameBytes(frame, std::chrono::system_clock::now());
  // A frame is written before the sink sees it, so a frame that could not be recorded is never
  // counted or shown. Without a sink, every frame counts as other.
  if (!recorder_.WriteRecords(records)) return false;
  switch (sink_ ? sink_(records) : ShownFrame::Other) {
    case ShownFrame::Telemetry:
      ++telemetryFrames_;
      break;
    case ShownFrame::TelemetryNotStored:
      ++telemetryFrames_;
      ++notStored_;
      break;
    case ShownFrame::Other:
      ++otherFrames_;
      break;
  }
  return true;
}

QString LiveReception::CountsText() const {
  QString text = QStringLiteral("%1 telemetry frames, %2 other frames")
                     .arg(QString::number(telemetryFrames_), QString::number(otherFrames_));
  // With 12 telemetry frames, 3 others and 2 not stored, this gives "12 telemetry frames, 3 other
  // frames (2 recorded but not shown)".
  if (notStored_ > 0) text += QStringLiteral(" (%1 recorded but not shown)").arg(notStored_);
  return text;
}

QString LiveReception::StatusText() const {
  const QString where = target_.Text();
  const QString seconds = QString::number(retryTimer_.interval() / 1000.0);
  switch (state_) {
    case State::Idle:
      return {};
    case State::CannotRecord:
      return QStringLiteral("Cannot start a log in %1 (%2); not connected").arg(logPath_, lastError_);
    case State::Connecting:
      return QStringLiteral("Connecting to %1, recording %2").arg(where, logPath_);
    case State::Connected:
      return QStringLiteral("Connected to %1: %2").arg(where, CountsText());
    case State::Waiting:
      // Frames are read only while Connected, so a target never reached has no counts to show and
      // is reported as no TNC.
      if (!everConnected_) {
        return QStringLiteral("No TNC at %1 (%2), trying again every %3 s").arg(where, lastError_, seconds);
      }
      return QStringLiteral("Connection to %1 lost (%2), reconnecting every %3 s: %4")
          .arg(where, lastError_, seconds, CountsText());
    case State::Stopped:
      return QStringLiteral("Disconnected from %1: %2 recorded in %3").arg(where, CountsText(), logPath_);
    case State::RecordingFailed:
      if (recorder_.LogLost()) {
        return QStringLiteral("Recording stopped, %1 is gone (%2); disconnected from %3 after %4")
            .arg(logPath_, lastError_, where, CountsText());
      }
      return QStringLiteral("Recording stopped, %1 could not be written (%2); disconnected from %3 after %4")
          .arg(logPath_, lastError_, where, CountsText());
  }
  return {};
}

}  // namespace tavin1
