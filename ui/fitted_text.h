#pragma once

#include <QFont>
#include <QString>

namespace tavin1 {

// Below this the digits of a value no longer read reliably.
inline constexpr double kMinimumFittedPointSize = 6.0;

// A one-line text as it is drawn in `room` pixels.
struct FittedText {
  QFont font;
  QString text;
  bool asIs = true;  // fits in `font` unchanged
};

// A text wider than its room is never cut silently: narrower letters first,
// then smaller ones down to kMinimumFittedPointSize, and only past that
// elided in the middle, so that the text stays as large as it can.
FittedText FitText(const QString& text, const QFont& font, int room);

}  // namespace tavin1
