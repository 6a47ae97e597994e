#include "ui/value_box.h"

#include <QPainter>

namespace tavin1 {

ValueBox::ValueBox(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ValueBox::setText(const QString& text) {
  if (text_ == text) return;
  text_ = text;
  update();
}

void ValueBox::setBackground(const QColor& colour) {
  if (background_ == colour) return;
  background_ = colour;
  update();
}

void ValueBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect box = rect();
  painter.fillRect(box, background_);
  // A sunken edge: dark above and left, light below and right.
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawLine(box.topLeft(), box.topRight());
  painter.drawLine(box.topLeft(), box.bottomLeft());
  painter.setPen(palette().color(QPalette::Midlight));
  painter.drawLine(box.bottomLeft(), box.bottomRight());
  painter.drawLine(box.topRight(), box.bottomRight());
  painter.setPen(Qt::black);
  // A text wider than the box shows its start, as a text box does.
  painter.drawText(box.adjusted(3, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, text_);
}

}  // namespace tavin1
