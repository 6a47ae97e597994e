#pragma once

#include <optional>

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include "telemetry/telemetry_session.h"
#include "app/live_reception.h"
#include "app/tnc_target.h"

namespace tavin1 {

class ChannelChartModel;
class FrameView;
class OpenCommand;

// Where the view stands after frames were appended: on the newest frame
// shown (or with none shown) it follows to the newest stored; scrolled
// back, it stays where the user put it.
constexpr int LivePosition(int position, int shownNewest, int storedNow) {
  return position >= shownNewest ? storedNow : position;
}

// "Connect to TNC…" and "Disconnect": a reception whose recorded bytes go
// through the session's one log reader into its store one frame at a time,
// as a load's would, with the view following the newest frame unless the user
// scrolled back.
class LiveCommand final : public QObject {
  Q_OBJECT

 public:
  // All four must outlive the command.
  LiveCommand(TelemetrySession& session, OpenCommand& open, FrameView& view, ChannelChartModel& chart,
              QObject* parent = nullptr);

  // Starts with an empty store, as an Open does.
  bool Connect(const TncTarget& target, const QString& recordFolder);
  void Disconnect();

  bool Active() const { return reception_.Active(); }
  LiveReception& Reception() { return reception_; }
  // The reception's words, and how many earlier frames only the log holds
  // once the store keeps just the newest, then the extra words.
  QString StatusText() const;
  // Words another feature adds to the reception's while it runs (sharing's
  // counts); empty: none.
  void SetExtraStatus(const QString& text);

 signals:
  void StatusChanged(const QString& text);
  void ActiveChanged(bool active);
  // A telemetry frame (149 bytes, KISS command byte first) was recorded and
  // shown, with the receive-time text it was recorded under, byte for byte.
  void TelemetryRecorded(const QByteArray& frame, const QByteArray& receiveTime);

 private:
  ShownFrame Show(std::span<const std::uint8_t> records);
  void OnFramesReceived();
  void Refresh();
  void DrawChart();

  TelemetrySession& session_;
  OpenCommand& open_;
  FrameView& view_;
  ChannelChartModel& chart_;
  LiveReception reception_;
  bool feeding_ = false;  // the session reads this pass's log
  // The view is redrawn at most every 40 ms; frames in between are stored
  // and shown together. Redrawing the chart of up to 1000 frames costs far
  // more, so it grows less often, and less often still when it is slow, so
  // the window keeps answering the user while frames pour in.
  QTimer refreshTimer_;
  QElapsedTimer sinceRefresh_;
  QTimer chartTimer_;
  QElapsedTimer sinceChart_;
  qint64 chartCostMs_ = 0;
  int chartRows_ = 0;
  std::uint64_t chartAppended_ = 0;  // the store's Appended() when the chart was drawn
  std::uint64_t shownAppended_ = 0;  // and when the view was refreshed
  bool wasActive_ = false;
  QString extraStatus_;
};

}  // namespace tavin1
