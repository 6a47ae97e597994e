#include "ui/screen_fit.h"

#include <algorithm>
#include <functional>

#include <QEvent>
#include <QGroupBox>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QWindow>

#include "ui/window_layout.h"

namespace tavin1 {

ScreenFit::ScreenFit(QMainWindow& window, QWidget& innerArea, QScrollArea& scroller)
    : QObject(&window), window_(window), innerArea_(innerArea), scroller_(scroller) {
  window_.installEventFilter(this);
}

bool ScreenFit::eventFilter(QObject* watched, QEvent* event) {
  // A window manager frames the window after it is shown, often with a frame
  // other than the one reckoned with: fitted and placed again, the title bar
  // and the bottom row stay on the screen. The window need not move when it
  // is framed (the frame may grow around it), so its activation is a cue too.
  const QEvent::Type type = event->type();
  const bool cue = type == QEvent::Move || type == QEvent::WindowActivate || type == QEvent::Enter;
  if (watched == &window_ && cue && placed_ && FrameMargins() != placedMargins_) {
    placedMargins_ = FrameMargins();
    FitToScreen();
    PlaceOnScreen();
  }
  return QObject::eventFilter(watched, event);
}

void ScreenFit::Fit() {
  ApplyLayoutScale();
  FitToScreen();
}

void ScreenFit::FirstShown() {
  if (placed_) return;
  placed_ = true;
  connect(window_.windowHandle(), &QWindow::screenChanged, this, &ScreenFit::Fit);
  Fit();
  PlaceOnScreen();
  placedMargins_ = FrameMargins();
}

double ScreenFit::LayoutScale() const {
  // Qt scales by the device pixel ratio itself; a font resolution above 96
  // without it (a desktop's font scaling) makes text larger but not the
  // controls, so the geometry follows the font.
  const QScreen* shownOn = window_.screen();
  const double dpi = shownOn != nullptr ? shownOn->logicalDotsPerInchY() : 96.0;
  return dpi > 0 ? dpi / 96.0 : 1.0;
}

void ScreenFit::ApplyLayoutScale() {
  const double scale = LayoutScale();
  if (baseGeometry_.empty()) {
    // The design geometry, kept to scale from whenever the screen changes.
    baseGeometry_.emplace_back(&innerArea_, QRect(0, 0, Px(kFormWidth), Px(kFormHeight)));
    const std::function<void(QWidget*)> collect = [&](QWidget* parent) {
      for (QWidget* child : parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        baseGeometry_.emplace_back(child, child->geometry());
        // The chart view lays out its own viewport and scroll bars.
        if (qobject_cast<QGroupBox*>(child) != nullptr) collect(child);
      }
    };
    collect(&innerArea_);
  } else if (scale == layoutScale_) {
    return;
  }
  layoutScale_ = scale;
  for (const auto& [widget, base] : baseGeometry_) {
    if (widget == nullptr) continue;
    const QRect scaled = ScaledRect(base, scale);
    if (widget == &innerArea_) {
      widget->setFixedSize(scaled.size());
    } else {
      widget->setGeometry(scaled);
    }
  }
}

void ScreenFit::FitToScreen() {
  const QScreen* shownOn = window_.screen();
  const QSize content = innerArea_.size();
  const int menuHeight = window_.menuBar()->sizeHint().height();
  QSize room(content.width(), content.height());
  if (shownOn != nullptr) {
    const QRect available = shownOn->availableGeometry();
    const QMargins frame = FrameMargins();
    room = QSize(available.width() - frame.left() - frame.right(),
                 available.height() - frame.top() - frame.bottom() - menuHeight);
  }
  const int bar = window_.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &scroller_);
  bool across = content.width() > room.width();
  bool down = content.height() > room.height();
  // One scroll bar takes room that may call for the other.
  across = across || (down && content.width() + bar > room.width());
  down = down || (across && content.height() + bar > room.height());
  const int width = std::min(content.width() + (down ? bar : 0), std::max(room.width(), bar * 4));
  const int height = std::min(content.height() + (across ? bar : 0), std::max(room.height(), bar * 4));
  // The user cannot resize the window: it is as big as its inner area and
  // menu, or as the screen allows.
  window_.setFixedSize(width, height + menuHeight);
}

QMargins ScreenFit::FrameMargins() const {
  const QRect outer = window_.frameGeometry();
  const QRect inner = window_.geometry();
  const QMargins margins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
  // Before the window manager has framed the window its frame is unknown;
  // a title bar is reckoned with rather than nothing.
  if (margins.isNull()) {
    return QMargins(0, window_.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window_), 0, 0);
  }
  return margins;
}

void ScreenFit::PlaceOnScreen() {
  const QScreen* shownOn = window_.screen();
  if (shownOn == nullptr) return;
  const QRect available = shownOn->availableGeometry();
  const QMargins frame = FrameMargins();
  QRect outer = window_.geometry().marginsAdded(frame);
  outer.moveCenter(available.center());
  // Never above or left of the screen: the menu bar and the title must
  // stay reachable.
  outer.moveLeft(std::max(outer.left(), available.left()));
  outer.moveTop(std::max(outer.top(), available.top()));
  // A window not framed yet is placed by its own corner, which the frame to
  // come will grow around.
  const bool framed = window_.frameGeometry() != window_.geometry();
  window_.move(framed ? outer.topLeft() : outer.topLeft() + QPoint(frame.left(), frame.top()));
}

}  // namespace tavin1
