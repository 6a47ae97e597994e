/*
 * Shrinks a one-line text into a pixel width in stages, returning the first font it fits in and
 * eliding only at the minimum size.
 */
#include "ui/fitted_text.h"

#include <QFontMetrics>

namespace tavin1 {

FittedText FitText(const QString& text, const QFont& font, int room) {
  if (QFontMetrics(font).horizontalAdvance(text) <= room) return {font, text, true};
  QFont candidate = font;
  // A font set in pixels reports a pointSizeF() of -1, so 8.25 points is taken as the starting
  // size. From 9 points the loop below tries 8.75, 8.5 and so on down to 6.0.
  const double size = font.pointSizeF() > 0 ? font.pointSizeF() : 8.25;
  for (const int stretch : {QFont::SemiCondensed, QFont::Condensed}) {
    candidate.setStretch(stretch);
    if (QFontMetrics(candidate).horizontalAdvance(text) <= room) return {candidate, text, false};
  }
  // The size loop keeps the Condensed stretch that the loop before it left set.
  for (double points = size - 0.25; points >= kMinimumFittedPointSize; points -= 0.25) {
    candidate.setPointSizeF(points);
    if (QFontMetrics(candidate).horizontalAdvance(text) <= room) return {candidate, text, false};
  }
  candidate.setPointSizeF(kMinimumFittedPointSize);
  return {candidate, QFontMetrics(candidate).elidedText(text, Qt::ElideMiddle, room), false};
}

}  // namespace tavin1
