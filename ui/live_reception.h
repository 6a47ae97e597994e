#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "ingest/kiss_recorder.h"
#include "ingest/kiss_stream.h"
#include "ui/tnc_target.h"

QT_BEGIN_NAMESPACE
class QIODevice;
QT_END_NAMESPACE

namespace tavin1 {

// What became of a recorded frame once shown.
enum class ShownFrame { Other, Telemetry, TelemetryNotStored };

// One connection to a KISS TNC and the log it is recorded into. Each frame
// that comes in is written to the log first; only then are its records
// handed to the frame sink to be shown. A dropped connection is taken up
// again every few seconds until Stop; a failed write, or a log deleted,
// moved or replaced under the recorder, ends the reception, since a frame
// that is not in the log must not be shown.
class LiveReception final : public QObject {
  Q_OBJECT

 public:
  enum class State { Idle, CannotRecord, Connecting, Connected, Waiting, Stopped, RecordingFailed };

  // Gets the records of one frame as they are in the log (timestamp record,
  // then the frame) and says what it showed.
  using FrameSink = std::function<ShownFrame(std::span<const std::uint8_t> records)>;

  explicit LiveReception(FrameSink sink, QObject* parent = nullptr);
  ~LiveReception() override;

  // Starts a new log in `recordFolder` and connects. False when the log
  // cannot be created (StatusText says why); nothing is connected then.
  bool Start(const TncTarget& target, const QString& recordFolder);
  // Closes the connection and the log. Nothing happens when not started.
  void Stop();

  bool Active() const { return state_ == State::Connecting || state_ == State::Connected || state_ == State::Waiting; }
  State CurrentState() const { return state_; }
  const TncTarget& Target() const { return target_; }
  // The log being (or last) recorded.
  const QString& LogPath() const { return logPath_; }
  std::uint64_t TelemetryFrames() const { return telemetryFrames_; }
  std::uint64_t OtherFrames() const { return otherFrames_; }
  std::uint64_t NotStored() const { return notStored_; }
  QString StatusText() const;

  // How long to wait before connecting again (3 s unless a test hurries it).
  void SetRetryInterval(int milliseconds) { retryTimer_.setInterval(milliseconds); }

 signals:
  void StateChanged();
  // Frames came in; the counters moved.
  void FramesReceived();

 private:
  void Connect();
  void OnConnected();
  void OnReadable();
  void OnLost(const QString& reason);
  void CloseDevice();
  void SetState(State state);
  bool TakeFrame(std::span<const std::uint8_t> frame);
  QString CountsText() const;

  FrameSink sink_;
  TncTarget target_;
  State state_ = State::Idle;
  QPointer<QIODevice> device_;
  QTimer retryTimer_;
  QTimer connectTimer_;
  KissStreamSplitter splitter_;
  KissRecorder recorder_;
  QString logPath_;
  QString lastError_;
  bool everConnected_ = false;
  std::uint64_t telemetryFrames_ = 0;
  std::uint64_t otherFrames_ = 0;
  std::uint64_t notStored_ = 0;
};

}  // namespace tavin1
