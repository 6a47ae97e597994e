#include "ui/fitted_label.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace tavin1 {

FittedText FitText(const QString& text, const QFont& font, int room) {
  if (QFontMetrics(font).horizontalAdvance(text) <= room) return {font, text, true};
  QFont candidate = font;
  const double size = font.pointSizeF() > 0 ? font.pointSizeF() : 8.25;
  for (const int stretch : {QFont::SemiCondensed, QFont::Condensed}) {
    candidate.setStretch(stretch);
    if (QFontMetrics(candidate).horizontalAdvance(text) <= room) return {candidate, text, false};
  }
  for (double points = size - 0.25; points >= kMinimumFittedPointSize; points -= 0.25) {
    candidate.setPointSizeF(points);
    if (QFontMetrics(candidate).horizontalAdvance(text) <= room) return {candidate, text, false};
  }
  candidate.setPointSizeF(kMinimumFittedPointSize);
  return {candidate, QFontMetrics(candidate).elidedText(text, Qt::ElideMiddle, room), false};
}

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
