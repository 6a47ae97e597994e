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
  // A sunken edge: dark above and left, light below and right. Filled one
  // unit wide inside the box rather than drawn as lines on its edge: at a
  // fractional scale a line on the edge can fall outside the box's pixels,
  // and stacked boxes then run into one.
  const QColor dark = palette().color(QPalette::Mid);
  const QColor light = palette().color(QPalette::Midlight);
  painter.fillRect(QRect(box.left(), box.top(), box.width(), 1), dark);
  painter.fillRect(QRect(box.left(), box.top(), 1, box.height()), dark);
  painter.fillRect(QRect(box.left(), box.bottom(), box.width(), 1), light);
  painter.fillRect(QRect(box.right(), box.top(), 1, box.height()), light);
  painter.setPen(Qt::black);
  // A text wider than the box shows its start, as a text box does.
  painter.drawText(box.adjusted(3, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, text_);
}

}  // namespace tavin1
