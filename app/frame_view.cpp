#include "app/frame_view.h"

#include <utility>

namespace tavin1 {

FrameView::FrameView(const RecordStore& store, DisplayContext context, QObject* parent)
    : QObject(parent), store_(store), context_(context) {
  // Until the first caption arrives the buttons read as the empty design does.
  captions_.fill(QStringLiteral("Option1"));
}

void FrameView::SetChannelCaption(int channel, std::string_view caption) {
  if (!IsChannel(channel)) return;
  QString text = QString::fromLatin1(caption.data(), static_cast<qsizetype>(caption.size()));
  if (captions_[Index(channel)] == text) return;
  captions_[Index(channel)] = std::move(text);
  emit CaptionChanged(channel);
}

void FrameView::SetChannelUnit(int channel, std::string_view unit) {
  if (!IsChannel(channel)) return;
  QString text = QString::fromLatin1(unit.data(), static_cast<qsizetype>(unit.size()));
  if (units_[Index(channel)] == text) return;
  units_[Index(channel)] = std::move(text);
  emit UnitChanged(channel);
}

void FrameView::SetBoxText(int channel, QString text) {
  QString& box = boxTexts_[Index(channel)];
  if (box == text) return;
  box = std::move(text);
  emit BoxTextChanged(channel);
}

void FrameView::Refresh(WhenEmpty whenEmpty) {
  const int maximumBefore = scroll_.Maximum();
  const bool moved = scroll_.SetMaximum(store_.RecordCount());
  if (scroll_.Maximum() != maximumBefore) emit ScrollRangeChanged();
  // The scroll bar moved by itself; it reacts as to any other move.
  if (moved) emit PositionChanged();
  SetHighlight(checkedOption_);

  // With nothing stored the position 1 stands above the maximum 0.
  if (scroll_.Position() > scroll_.Maximum() && whenEmpty == WhenEmpty::KeepShown) return;

  QString counter = QStringLiteral("#%1 / %2").arg(scroll_.Position()).arg(scroll_.Maximum());
  if (counter != counter_) {
    counter_ = std::move(counter);
    emit CounterChanged();
  }
  // Slots keep the frames of earlier loads; with none stored, showing slot 1
  // would give an earlier log's frame under the new log's name.
  if (store_.RecordCount() == 0) {
    ClearValueBoxes();
    SetFrameLabels({}, {}, {});
    return;
  }
  if (const TelemetryRecord* record = store_.Slot(scroll_.Position())) ShowFrame(*record);
}

void FrameView::ShowEmptyStore() {
  Refresh(WhenEmpty::ShowEmpty);
  emit ChartRequested(selectedChannel_);
}

void FrameView::SetFrameLabels(QString obcTime, QString receiveTime, QString uptime) {
  if (!receiveTime.isEmpty() && !receiveTimeZone_.isEmpty()) receiveTime += u' ' + receiveTimeZone_;
  if (obcTime == obcTime_ && receiveTime == receiveTime_ && uptime == uptime_) return;
  obcTime_ = std::move(obcTime);
  receiveTime_ = std::move(receiveTime);
  uptime_ = std::move(uptime);
  emit FrameLabelsChanged();
}

void FrameView::ShowFrame(const TelemetryRecord& record) {
  const auto& catalogue = ChannelCatalogue();
  for (int channel = 0; channel < kChannelCount; ++channel) {
    const auto text = FormatForDisplay(record.channels[Index(channel)], catalogue[Index(channel)].format,
                                       context_);
    // No text: the box keeps what it showed (the OBC selector beyond 0 and 1).
    if (text) SetBoxText(channel, QString::fromUtf8(text->data(), static_cast<qsizetype>(text->size())));
  }

  QString obcTime = QStringLiteral("OBC: ") + QString::fromUtf8(record.obcTime.data(),
                                                                static_cast<qsizetype>(record.obcTime.size()));
  QString receiveTime = QString::fromLatin1(record.receiveTime.data(),
                                            static_cast<qsizetype>(record.receiveTime.size()));
  QString uptime = QStringLiteral("up: ") + QString::fromUtf8(record.uptime.data(),
                                                             static_cast<qsizetype>(record.uptime.size()));
  SetFrameLabels(std::move(obcTime), std::move(receiveTime), std::move(uptime));
}

void FrameView::SetHighlight(int channel) {
  if (highlighted_ == channel || channel == kNoChannel) return;
  const int previous = highlighted_;
  highlighted_ = channel;
  if (previous != kNoChannel) emit HighlightChanged(previous);
  emit HighlightChanged(channel);
}

void FrameView::SelectChannel(int channel) {
  if (!IsChannel(channel)) return;
  selectedChannel_ = channel;

  const QString& unit = units_[Index(channel)];
  QString caption = unit.isEmpty() ? captions_[Index(channel)]
                                   : captions_[Index(channel)] + QStringLiteral(" (") + unit + u')';
  if (caption != chartCaption_) {
    chartCaption_ = std::move(caption);
    emit ChartCaptionChanged();
  }

  // The option buttons stand in four containers, each of which keeps only
  // its own buttons exclusive; one ticked button in the whole grid is kept
  // here.
  if (checkedOption_ != channel) {
    checkedOption_ = channel;
    emit CheckedOptionChanged();
  }
  Refresh(WhenEmpty::ShowEmpty);
  emit ChartRequested(channel);
}

void FrameView::MoveTo(int position) {
  if (!scroll_.MoveTo(position)) return;
  emit PositionChanged();
  Refresh();
}

const TelemetryRecord* FrameView::ShownRecord() const {
  if (scroll_.Position() > store_.RecordCount()) return nullptr;
  return store_.Slot(scroll_.Position());
}

void FrameView::ClearValueBoxes() {
  for (int channel = 0; channel < kChannelCount; ++channel) SetBoxText(channel, QString());
}

void FrameView::ShowCallSigns(std::string_view callSigns) {
  // The call signs are 8-bit characters as received.
  QString text = QString::fromLatin1(callSigns.data(), static_cast<qsizetype>(callSigns.size()));
  if (text == callSigns_) return;
  callSigns_ = std::move(text);
  emit CallSignsChanged();
}

}  // namespace tavin1
