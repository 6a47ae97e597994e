#pragma once

#include <array>
#include <string_view>

#include <QObject>
#include <QString>

#include "telemetry/channel_catalogue.h"
#include "telemetry/record_store.h"
#include "telemetry/value_format.h"
#include "app/scroll_range.h"

namespace tavin1 {

// What the channel grid, the frame labels, the counter and the scroll bar
// show. Refresh() works all of it out from the store and the scroll position
// in one pass; moving the scroll bar and selecting a channel change the
// position or the selection and refresh. Widgets render it from the signals;
// it never reads them back.
class FrameView final : public QObject, public ChannelControls {
  Q_OBJECT

 public:
  static constexpr int kNoChannel = -1;

  // `store` and the date formatter in `context` must outlive the view.
  FrameView(const RecordStore& store, DisplayContext context, QObject* parent = nullptr);

  void SetChannelCaption(int channel, std::string_view caption) override;
  void SetChannelUnit(int channel, std::string_view unit) override;

  // What a refresh shows when nothing is stored.
  enum class WhenEmpty {
    KeepShown,  // counter, boxes and labels keep what they showed
    ShowEmpty,  // "#1 / 0", empty boxes and frame labels
  };

  // Brings the scroll range and position in line with the store, then
  // writes the counter, the boxes, the frame labels and the highlight for
  // the frame under the position. Emits a signal only for what changed.
  void Refresh(WhenEmpty whenEmpty = WhenEmpty::KeepShown);
  // A click on the channel's option button: ticks it, clears every other
  // button, highlights its box, shows the frame (with nothing stored, an
  // empty one) and asks for its chart.
  void SelectChannel(int channel);
  // The store was emptied without a load: "#1 / 0", empty boxes and frame
  // labels, and the chart of the selected channel drawn again, empty.
  void ShowEmptyStore();
  // The user moved the scroll bar (or asked for a frame on the chart).
  void MoveTo(int position);
  void ClearValueBoxes();
  // The call signs of the frame decoded last, stored or not.
  void ShowCallSigns(std::string_view callSigns);

  const QString& Caption(int channel) const { return captions_[Index(channel)]; }
  const QString& Unit(int channel) const { return units_[Index(channel)]; }
  const QString& BoxText(int channel) const { return boxTexts_[Index(channel)]; }
  // The selected channel's box is highlighted.
  bool Highlighted(int channel) const { return channel == highlighted_; }
  int CheckedOption() const { return checkedOption_; }
  int SelectedChannel() const { return selectedChannel_; }

  const QString& CounterText() const { return counter_; }
  const QString& ObcTimeText() const { return obcTime_; }
  const QString& ReceiveTimeText() const { return receiveTime_; }
  // Marks every receive time shown from now on ("UTC" for a live pass,
  // whose times the recorder writes in UTC); empty marks nothing.
  void SetReceiveTimeZone(const QString& zone) { receiveTimeZone_ = zone; }
  const QString& UptimeText() const { return uptime_; }
  const QString& ChartCaption() const { return chartCaption_; }
  const QString& CallSignsText() const { return callSigns_; }

  const ScrollRange& Scroll() const { return scroll_; }
  const DisplayContext& Context() const { return context_; }
  // The stored frame under the position; nullptr when the position lies
  // above the stored frames.
  const TelemetryRecord* ShownRecord() const;

 signals:
  void CaptionChanged(int channel);
  void UnitChanged(int channel);
  void BoxTextChanged(int channel);
  void HighlightChanged(int channel);
  void CheckedOptionChanged();
  void CounterChanged();
  void FrameLabelsChanged();
  void ChartCaptionChanged();
  void CallSignsChanged();
  void ScrollRangeChanged();
  void PositionChanged();
  // The selection is done; the chart of `channel` is to be drawn.
  void ChartRequested(int channel);

 private:
  static std::size_t Index(int channel) { return static_cast<std::size_t>(channel); }
  static bool IsChannel(int channel) { return channel >= 0 && channel < kChannelCount; }

  void ShowFrame(const TelemetryRecord& record);
  void SetFrameLabels(QString obcTime, QString receiveTime, QString uptime);
  void SetBoxText(int channel, QString text);
  void SetHighlight(int channel);

  const RecordStore& store_;
  DisplayContext context_;
  ScrollRange scroll_;

  std::array<QString, kChannelCount> captions_;
  std::array<QString, kChannelCount> units_;
  std::array<QString, kChannelCount> boxTexts_;
  int highlighted_ = kNoChannel;
  int checkedOption_ = kNoChannel;
  int selectedChannel_ = 0;

  QString counter_;
  QString obcTime_;
  QString receiveTime_;
  QString receiveTimeZone_;
  QString uptime_;
  QString chartCaption_;
  QString callSigns_;
};

}  // namespace tavin1
