#pragma once

#include <array>

#include <QObject>
#include <QWidget>

#include "export/tlm_writer.h"
#include "telemetry/record_store.h"
#include "ui/window_layout.h"

QT_BEGIN_NAMESPACE
class QLabel;
class QRadioButton;
QT_END_NAMESPACE

namespace tavin1 {

class FrameView;
class ValueBox;

// The 68 option buttons, value boxes and unit labels, placed in their group
// frames and showing what the frame view holds. A click on an option button
// is handed to the view as a channel selection.
class ChannelGrid final : public QObject {
  Q_OBJECT

 public:
  // `containers` are the OBC, EPS / UHF and ADCS frames and the window's
  // inner area, in the order of ChannelContainer.
  ChannelGrid(FrameView& view, const std::array<QWidget*, 4>& containers, QObject* parent = nullptr);

  QRadioButton* Option(int channel) const { return options_[static_cast<std::size_t>(channel)]; }
  ValueBox* Box(int channel) const { return boxes_[static_cast<std::size_t>(channel)]; }
  QLabel* Unit(int channel) const { return units_[static_cast<std::size_t>(channel)]; }
  // Each channel's caption, box text and unit as shown now.
  TlmChannelTexts ShownTexts() const;
  // The tool tip of the channel's value box for the frame shown.
  QString ValueToolTipText(int channel) const;

 private:
  void ShowCheckedOption();
  void ShowBoxColour(int channel);

  FrameView& view_;
  std::array<QRadioButton*, kChannelCount> options_{};
  std::array<ValueBox*, kChannelCount> boxes_{};
  std::array<QLabel*, kChannelCount> units_{};
};

}  // namespace tavin1
