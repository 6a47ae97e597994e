/*
 * Paints a label's text through FitText instead of QLabel's own drawing. The fitted result is
 * cached in mutable fields keyed by text, font and contents width, so a repaint recomputes it only
 * when one of those changes. The tool tip shows the whole unfitted text.
 */
#include "ui/fitted_label.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace tavin1 {

const FittedText& FittedLabel::Fitted() const {
  const int room = contentsRect().width();
  if (room != fittedRoom_ || text() != fittedFor_ || font() != fittedFont_) {
    fitted_ = FitText(text(), font(), room);
    fittedFor_ = text();
    fittedFont_ = font();
    fittedRoom_ = room;
  }
  return fitted_;
}

void FittedLabel::paintEvent(QPaintEvent*) {
  const FittedText& fitted = Fitted();
  QPainter painter(this);
  painter.setFont(fitted.font);
  style()->drawItemText(&painter, contentsRect(), QStyle::visualAlignment(layoutDirection(), alignment()),
                        palette(), isEnabled(), fitted.text, foregroundRole());
}

// Handling ToolTip here and returning true keeps QLabel's own tool-tip handling out. An empty text
// hides any tip already shown.
bool FittedLabel::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    if (text().isEmpty()) {
      QToolTip::hideText();
    } else {
      QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
    }
    return true;
  }
  return QLabel::event(event);
}

}  // namespace tavin1
