#pragma once

#include <QLabel>

#include "ui/fitted_text.h"

namespace tavin1 {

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
