/*
 * Builds, for each channel, a radio option, a value box and a unit label, spread over four
 * containers at twip positions that PlaceOf gives per channel. The FrameView holds the state:
 * which channel is checked, the texts, and the highlight. The grid mirrors these through the
 * view's change signals. Clicks are passed back to the view, which then checks a single option
 * across all containers. Tooltips and the frame's CSV line are computed on demand from the record
 * the view shows.
 */
#include "ui/channel_grid.h"

#include <QLabel>
#include <QRadioButton>

#include "app/frame_view.h"
#include "ui/object_names.h"
#include "ui/value_box.h"
#include "app/value_details.h"

namespace tavin1 {

ChannelGrid::ChannelGrid(FrameView& view, const std::array<QWidget*, 4>& containers, QObject* parent)
    : QObject(parent), view_(view) {
  for (int channel = 0; channel < kChannelCount; ++channel) {
    const ChannelPlace place = PlaceOf(channel);
    QWidget* container = containers[static_cast<std::size_t>(place.container)];
    // A channel's unit may sit in a different container from its option and box.
    QWidget* unitContainer = containers[static_cast<std::size_t>(place.unitContainer)];

    auto* option = new QRadioButton(view.Caption(channel), container);
    option->setObjectName(object_names::ChannelOption(channel));
    option->setGeometry(TwipsRect(place.optionX, place.top, kOptionWidth, kOptionHeight));
    // Exclusivity spans all four containers, so the view keeps it, not Qt.
    option->setAutoExclusive(false);
    connect(option, &QRadioButton::clicked, this, [this, channel] {
      view_.SelectChannel(channel);
      // With auto-exclusivity off, Qt would untick a ticked button that is clicked again, so the
      // checks are set from the view after every click.
      ShowCheckedOption();  // a click on the ticked button must not untick it
    });

    auto* box = new ValueBox(container);
    box->setObjectName(object_names::ChannelValueBox(channel));
    box->setGeometry(TwipsRect(place.boxX, place.top, place.boxWidth, kBoxHeight));
    box->SetToolTipSource([this, channel] { return ValueToolTipText(channel); });
    box->SetFrameLineSource([this] {
      const TelemetryRecord* record = view_.ShownRecord();
      // With no stored frame shown, the frame line is empty.
      return record == nullptr ? QByteArray() : FrameCsvLine(*record, view_.Context().decimalSeparator);
    });

    auto* unit = new QLabel(view.Unit(channel), unitContainer);
    unit->setObjectName(object_names::ChannelUnit(channel));
    unit->setGeometry(TwipsRect(place.unitX, place.unitTop, place.unitWidth, kUnitHeight));

    options_[static_cast<std::size_t>(channel)] = option;
    boxes_[static_cast<std::size_t>(channel)] = box;
    units_[static_cast<std::size_t>(channel)] = unit;
    // Sets the initial colour, since HighlightChanged only arrives on later changes.
    ShowBoxColour(channel);
  }

  connect(&view_, &FrameView::CaptionChanged, this,
          [this](int channel) { Option(channel)->setText(view_.Caption(channel)); });
  connect(&view_, &FrameView::UnitChanged, this,
          [this](int channel) { Unit(channel)->setText(view_.Unit(channel)); });
  connect(&view_, &FrameView::BoxTextChanged, this,
          [this](int channel) { Box(channel)->setText(view_.BoxText(channel)); });
  connect(&view_, &FrameView::HighlightChanged, this, &ChannelGrid::ShowBoxColour);
  connect(&view_, &FrameView::CheckedOptionChanged, this, &ChannelGrid::ShowCheckedOption);
}

void ChannelGrid::ShowCheckedOption() {
  for (int channel = 0; channel < kChannelCount; ++channel) {
    // Ticks only the view's checked channel and unticks all others across every container.
    Option(channel)->setChecked(channel == view_.CheckedOption());
  }
}

QString ChannelGrid::ValueToolTipText(int channel) const {
  const QString& shown = view_.BoxText(channel);
  const TelemetryRecord* record = view_.ShownRecord();
  // Without a stored frame under the position the box holds no stored number.
  const ChannelValue value = record == nullptr ? ChannelValue() : record->channels[static_cast<std::size_t>(channel)];
  // With neither a shown text nor a stored value, the tooltip is only the caption.
  if (shown.isEmpty() && value.IsEmpty()) return view_.Caption(channel);
  return ValueToolTip(view_.Caption(channel), shown, value,
                      ChannelCatalogue()[static_cast<std::size_t>(channel)].format, view_.Context().decimalSeparator);
}

void ChannelGrid::ShowBoxColour(int channel) {
  static constexpr QColor kBoxColour{255, 255, 255};
  static constexpr QColor kSelectedBoxColour{255, 255, 192};
  // Highlighted boxes are pale yellow; all others are white.
  Box(channel)->setBackground(view_.Highlighted(channel) ? kSelectedBoxColour : kBoxColour);
}

// Reads the texts back from the widgets themselves, so it returns what is actually on screen.
TlmChannelTexts ChannelGrid::ShownTexts() const {
  TlmChannelTexts texts;
  for (int channel = 0; channel < kChannelCount; ++channel) {
    TlmChannelText& text = texts[static_cast<std::size_t>(channel)];
    text.caption = Option(channel)->text().toStdString();
    text.shown = Box(channel)->text().toStdString();
    text.unit = Unit(channel)->text().toStdString();
  }
  return texts;
}

}  // namespace tavin1
