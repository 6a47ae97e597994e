#pragma once

#include <array>

#include <QObject>

#include "telemetry/record_store.h"

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

namespace tavin1 {

class FrameView;

// The 68 channels as a reader meets them: group by group, row by row, left
// to right; channels 38 and 42, which stand outside the visible area, last.
const std::array<int, kChannelCount>& ChannelsInGridOrder();

// The window's keys for stepping through frames and channels. They work
// wherever the focus is in the window (a text field keeps the keys it edits
// with), never in another window or dialog:
//   Left / Right      one frame back / on
//   Page Up / Down    a tenth of the stored frames back / on
//   Home / End        first / last frame
//   Up / Down         previous / next channel in grid order, charted
class KeyboardNavigation final : public QObject {
  Q_OBJECT

 public:
  // `view` must outlive the navigation; the shortcuts belong to `window`.
  KeyboardNavigation(QWidget& window, FrameView& view);

  // A tenth of `frames`, at least one frame.
  static int PageStep(int frames);

  void StepFrames(int frames);
  void FirstFrame();
  void LastFrame();
  // One channel on (1) or back (-1) in grid order, round the end; from no
  // selection, Down starts at the first channel and Up at the last.
  void StepChannel(int direction);

 private:
  FrameView& view_;
};

}  // namespace tavin1
