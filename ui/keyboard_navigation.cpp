/*
 * Binds window-wide, auto-repeating shortcuts to moves of the FrameView, and fixes the channel
 * order that Up and Down walk through. That order is computed once, on first use, and shared by
 * every navigation object.
 */
#include "ui/keyboard_navigation.h"

#include <algorithm>
#include <functional>
#include <tuple>

#include <QShortcut>
#include <QWidget>

#include "ui/frame_view.h"
#include "ui/window_layout.h"

namespace tavin1 {

const std::array<int, kChannelCount>& ChannelsInGridOrder() {
  static const std::array<int, kChannelCount> order = [] {
    std::array<int, kChannelCount> channels{};
    for (int channel = 0; channel < kChannelCount; ++channel) channels[static_cast<std::size_t>(channel)] = channel;
    // Channels are sorted by container, then by top, then by horizontal position. stable_sort
    // keeps channel-number order where two places tie.
    std::stable_sort(channels.begin(), channels.end(), [](int a, int b) {
      const ChannelPlace pa = PlaceOf(a);
      const ChannelPlace pb = PlaceOf(b);
      return std::tuple(static_cast<int>(pa.container), pa.top, pa.optionX) <
             std::tuple(static_cast<int>(pb.container), pb.top, pb.optionX);
    });
    return channels;
  }();
  return order;
}

KeyboardNavigation::KeyboardNavigation(QWidget& window, FrameView& view) : QObject(&window), view_(view) {
  const auto bind = [&window](QKeySequence keys, std::function<void()> action) {
    auto* shortcut = new QShortcut(keys, &window);
    shortcut->setContext(Qt::WindowShortcut);
    // Held down, the keys run through the frames as a scroll bar does.
    shortcut->setAutoRepeat(true);
    QObject::connect(shortcut, &QShortcut::activated, &window, std::move(action));
  };
  bind(Qt::Key_Left, [this] { StepFrames(-1); });
  bind(Qt::Key_Right, [this] { StepFrames(1); });
  // The page size is taken from the scroll maximum at each key press, so it grows as frames
  // arrive.
  bind(Qt::Key_PageUp, [this] { StepFrames(-PageStep(view_.Scroll().Maximum())); });
  bind(Qt::Key_PageDown, [this] { StepFrames(PageStep(view_.Scroll().Maximum())); });
  bind(Qt::Key_Home, [this] { FirstFrame(); });
  bind(Qt::Key_End, [this] { LastFrame(); });
  bind(Qt::Key_Up, [this] { StepChannel(-1); });
  bind(Qt::Key_Down, [this] { StepChannel(1); });
  // Tab and Shift+Tab are left to move the focus, as everywhere else.
}

// This rounds to the nearest tenth: 24 frames give 2, 25 give 3, and 4 give 0, which is raised to
// 1.
int KeyboardNavigation::PageStep(int frames) { return std::max(1, (frames + 5) / 10); }

void KeyboardNavigation::StepFrames(int frames) { view_.MoveTo(view_.Scroll().Position() + frames); }

void KeyboardNavigation::FirstFrame() { view_.MoveTo(view_.Scroll().Minimum()); }

void KeyboardNavigation::LastFrame() { view_.MoveTo(view_.Scroll().Maximum()); }

void KeyboardNavigation::StepChannel(int direction) {
  const auto& order = ChannelsInGridOrder();
  const int count = static_cast<int>(order.size());
  const int current = view_.CheckedOption();
  int next = 0;
  if (current == FrameView::kNoChannel) {
    next = direction > 0 ? 0 : count - 1;
  } else {
    const int at = static_cast<int>(std::find(order.begin(), order.end(), current) - order.begin());
    // Adding count before the second modulo keeps a step back from the first place non-negative.
    // With 68 channels, (0 - 1) % 68 is -1, and (-1 + 68) % 68 is 67, the last place.
    next = ((at + direction) % count + count) % count;
  }
  view_.SelectChannel(order[static_cast<std::size_t>(next)]);
}

}  // namespace tavin1
