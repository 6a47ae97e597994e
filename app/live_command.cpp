/*
 * Drives a live reception and feeds what it records into the session, the frame view and the
 * channel chart. Show feeds each batch of records the reception hands over through the session's
 * reader into its store, and emits each telemetry frame it finds. The reception's signals then
 * trigger redraws, which two single-shot timers and two elapsed timers hold back. chartRows_,
 * chartAppended_ and shownAppended_ keep the store's count and Appended() as last drawn, so a
 * redraw happens only when the store changed. Connect resets all of this before a pass, and a stop
 * ends the session's feed with one last refresh.
 */
#include "app/live_command.h"

#include <algorithm>

#include "telemetry/telemetry_session.h"
#include "app/channel_chart_model.h"
#include "app/frame_view.h"
#include "app/open_command.h"

namespace tavin1 {

namespace {
constexpr int kChannelOnConnect = 32;
constexpr int kRefreshGapMilliseconds = 40;
constexpr qint64 kChartGapMilliseconds = 250;
// The chart takes at most a fifth of the window's time.
constexpr qint64 kChartCostShare = 5;
}  // namespace

// The reception calls Show for each batch of records it gets. Show's result tells the reception
// whether the batch held a stored telemetry frame, an unstored one or something else.
LiveCommand::LiveCommand(TelemetrySession& session, OpenCommand& open, FrameView& view, ChannelChartModel& chart,
                         QObject* parent)
    : QObject(parent),
      session_(session),
      open_(open),
      view_(view),
      chart_(chart),
      reception_([this](std::span<const std::uint8_t> records) { return Show(records); }) {
  // Both timers are single-shot and only armed for the rest of a gap. Their isActive() is what
  // keeps a second redraw from being scheduled while one waits.
  refreshTimer_.setSingleShot(true);
  connect(&refreshTimer_, &QTimer::timeout, this, &LiveCommand::Refresh);
  chartTimer_.setSingleShot(true);
  connect(&chartTimer_, &QTimer::timeout, this, &LiveCommand::DrawChart);
  connect(&reception_, &LiveReception::FramesReceived, this, &LiveCommand::OnFramesReceived);
  connect(&reception_, &LiveReception::StateChanged, this, [this] {
    if (!reception_.Active()) {
      // feeding_ keeps a reception that never began a feed, or a second StateChanged after the
      // stop, from ending the feed again.
      if (feeding_) session_.EndFeed();
      feeding_ = false;
      Refresh();  // the last frames before a stop are shown
    }
    emit StatusChanged(StatusText());
    // StatusChanged goes out on every state change, but ActiveChanged only when Active() really
    // flipped since the last one sent.
    if (wasActive_ != reception_.Active()) {
      wasActive_ = reception_.Active();
      emit ActiveChanged(wasActive_);
    }
  });
}

bool LiveCommand::Connect(const TncTarget& target, const QString& recordFolder) {
  // A running reception is stopped first. The timers and counters are then cleared so that no
  // refresh or chart draw left from an earlier pass fires into this one.
  Disconnect();
  refreshTimer_.stop();
  sinceRefresh_.invalidate();
  chartTimer_.stop();
  sinceChart_.invalidate();
  chartRows_ = 0;
  chartAppended_ = 0;
  shownAppended_ = 0;
  const bool started = reception_.Start(target, recordFolder);
  // On failure nothing has been fed or reset in the session; only the throttling state was
  // cleared.
  if (!started) return false;
  // This must come before BeginFeed. BeginLiveLog empties the store and takes the reader's carry
  // as it stands before any live bytes arrive.
  open_.BeginLiveLog(reception_.LogPath(), session_.Reader().Carry());
  view_.SetReceiveTimeZone(QStringLiteral("UTC"));
  session_.BeginFeed();
  feeding_ = true;
  view_.SelectChannel(kChannelOnConnect);
  // These are taken after the store was emptied, so the first Refresh compares against the empty
  // store and not against the previous load.
  chartRows_ = session_.Store().RecordCount();
  chartAppended_ = session_.Store().Appended();
  shownAppended_ = session_.Store().Appended();
  return true;
}

void LiveCommand::Disconnect() { reception_.Stop(); }

ShownFrame LiveCommand::Show(std::span<const std::uint8_t> records) {
  // Feed returns nothing for records that give no frame to append; those count as Other.
  const std::optional<FrameAppend> append = session_.Feed(records);
  if (!append) return ShownFrame::Other;
  view_.ShowCallSigns(append->callSigns.Text());
  const KissLogReader& reader = session_.Reader();
  // The frame is emitted whether or not the store kept it; only the return value tells the two
  // apart.
  emit TelemetryRecorded(QByteArray(reinterpret_cast<const char*>(reader.Frame().bytes.data() + 1),
                                    static_cast<qsizetype>(reader.FrameLength())),
                         QByteArray::fromStdString(reader.CurrentReceiveTime()));
  return append->stored ? ShownFrame::Telemetry : ShownFrame::TelemetryNotStored;
}

void LiveCommand::OnFramesReceived() {
  // While a delayed refresh waits, further batches are only stored and will be shown by that
  // refresh.
  if (refreshTimer_.isActive()) return;
  // With no refresh yet, the gap counts as passed. Example: batches 15 ms after a refresh arm the
  // timer for 25 ms, and those 45 ms after refresh at once.
  const qint64 since = sinceRefresh_.isValid() ? sinceRefresh_.elapsed() : kRefreshGapMilliseconds;
  if (since >= kRefreshGapMilliseconds) {
    Refresh();
  } else {
    refreshTimer_.start(static_cast<int>(kRefreshGapMilliseconds - since));
  }
}

void LiveCommand::Refresh() {
  // A direct call makes any pending refresh redundant.
  refreshTimer_.stop();
  sinceRefresh_.start();
  const RecordStore& store = session_.Store();
  const int stored = store.RecordCount();
  const int shownNewest = view_.Scroll().Maximum();
  // A full store takes new frames in place of its oldest: the count stays.
  if (stored != shownNewest || store.Appended() != shownAppended_) {
    // The position is judged against the maximum shown before view_.Refresh changes it. Example:
    // at 500 of 500 with 520 stored it moves to 520; at 300 it stays at 300.
    const int position = LivePosition(view_.Scroll().Position(), shownNewest, stored);
    shownAppended_ = store.Appended();
    view_.Refresh();
    view_.MoveTo(position);
  }
  if ((stored != chartRows_ || store.Appended() != chartAppended_) && !chartTimer_.isActive()) {
    // The chart waits at least 250 ms and five times its last drawing cost. A draw that took 80 ms
    // gives a 400 ms gap.
    const qint64 gap = std::max(kChartGapMilliseconds, kChartCostShare * chartCostMs_);
    const qint64 since = sinceChart_.isValid() ? sinceChart_.elapsed() : gap;
    // A reception that ended shows its whole pass at once.
    if (since >= gap || !reception_.Active()) {
      DrawChart();
    } else {
      chartTimer_.start(static_cast<int>(gap - since));
    }
  }
  emit StatusChanged(StatusText());
}

QString LiveCommand::StatusText() const {
  QString text = reception_.StatusText();
  // The count of frames only in the log is added only when the reception itself has words to show.
  if (const std::uint64_t earlier = session_.Store().DroppedOldest(); earlier > 0 && !text.isEmpty()) {
    text += QStringLiteral("; the newest %1 shown, %2 earlier in the log only")
                .arg(RecordStore::kCapacity)
                .arg(earlier);
  }
  if (!extraStatus_.isEmpty() && !text.isEmpty()) text += QStringLiteral("; ") + extraStatus_;
  return text;
}

void LiveCommand::SetExtraStatus(const QString& text) {
  if (text == extraStatus_) return;
  extraStatus_ = text;
  // While no reception runs, the new words are only kept; they show with the next status.
  if (reception_.Active()) emit StatusChanged(StatusText());
}

void LiveCommand::DrawChart() {
  chartTimer_.stop();
  QElapsedTimer cost;
  cost.start();
  // The counts are taken before drawing, so Refresh sees the chart as current for this state of
  // the store.
  chartRows_ = session_.Store().RecordCount();
  chartAppended_ = session_.Store().Appended();
  chart_.DrawChannelChart(view_.SelectedChannel());
  chart_.SetMarkerSlot(view_.Scroll().Position());
  // The measured cost sets the gap the next Refresh waits before drawing the chart again.
  chartCostMs_ = cost.elapsed();
  sinceChart_.start();
}

}  // namespace tavin1
