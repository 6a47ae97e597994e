#pragma once

#include <QFont>
#include <QLabel>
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

// A one-line label that fits its whole text as the value boxes do (FitText)
// instead of cutting off its end; the tool tip holds the whole text.
class FittedLabel final : public QLabel {
  Q_OBJECT

 public:
  explicit FittedLabel(QWidget* parent = nullptr) : QLabel(parent) {}

  // What is painted: the text as it fits, in the font it fits in.
  QString ShownText() const { return Fitted().text; }
  QFont ShownFont() const { return Fitted().font; }
  QString ToolTipText() const { return text(); }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  const FittedText& Fitted() const;

  // The fitted form, kept while text, font and width stay the same.
  mutable FittedText fitted_;
  mutable QString fittedFor_;
  mutable QFont fittedFont_;
  mutable int fittedRoom_ = -1;
};

}  // namespace tavin1
