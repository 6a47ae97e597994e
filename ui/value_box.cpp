#include "ui/value_box.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QToolTip>

#include "ui/fitted_text.h"

namespace tavin1 {
namespace {

constexpr int kLeftPadding = 2;
constexpr int kRightPadding = 1;

}  // namespace

ValueBox::ValueBox(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Selected by a click, for copying; Tab passes over the 68 boxes.
  setFocusPolicy(Qt::ClickFocus);
  setContextMenuPolicy(Qt::DefaultContextMenu);
}

void ValueBox::setText(const QString& text) {
  if (text_ == text) return;
  text_ = text;
  fitted_ = false;
  update();
}

void ValueBox::setBackground(const QColor& colour) {
  if (background_ == colour) return;
  background_ = colour;
  update();
}

QRect ValueBox::TextRect() const { return rect().adjusted(kLeftPadding, 0, -kRightPadding, 0); }

void ValueBox::Fit() const {
  if (fitted_) return;
  fitted_ = true;
  fit_ = FitText(text_, font(), TextRect().width());
}

QString ValueBox::ShownText() const {
  Fit();
  return fit_.text;
}

QFont ValueBox::ShownFont() const {
  Fit();
  return fit_.font;
}

void ValueBox::paintEvent(QPaintEvent*) {
  Fit();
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
  if (hasFocus()) {
    // Selected for copying: a frame inside the edge, as a selection reads.
    painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
    painter.drawRect(box.adjusted(1, 1, -2, -2));
  }
  painter.setPen(Qt::black);
  if (!fit_.asIs) painter.setFont(fit_.font);
  painter.drawText(TextRect(), Qt::AlignLeft | Qt::AlignVCenter, fit_.text);
}

void ValueBox::resizeEvent(QResizeEvent* event) {
  fitted_ = false;
  QWidget::resizeEvent(event);
}

void ValueBox::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) fitted_ = false;
  QWidget::changeEvent(event);
}

bool ValueBox::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const QString tip = ToolTipText();
    if (tip.isEmpty()) {
      QToolTip::hideText();
    } else {
      QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, this);
    }
    return true;
  }
  if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) update();
  return QWidget::event(event);
}

void ValueBox::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    CopyValue();
    return;
  }
  QWidget::keyPressEvent(event);
}

void ValueBox::CopyValue() const { QApplication::clipboard()->setText(text_); }

void ValueBox::CopyFrameLine() const {
  const QByteArray line = frameLineSource_ ? frameLineSource_() : QByteArray();
  if (line.isEmpty()) return;
  auto* data = new QMimeData;
  // The receive time is 8-bit text as received; as text it reads Latin-1,
  // and the exact bytes travel along as CSV.
  data->setText(QString::fromLatin1(line));
  data->setData(QStringLiteral("text/csv"), line);
  QApplication::clipboard()->setMimeData(data);
}

QMenu* ValueBox::NewContextMenu() {
  auto* menu = new QMenu(this);
  QAction* copyValue = menu->addAction(QStringLiteral("Copy value"), this, &ValueBox::CopyValue);
  copyValue->setShortcut(QKeySequence::Copy);
  QAction* copyLine = menu->addAction(QStringLiteral("Copy frame as CSV line"), this, &ValueBox::CopyFrameLine);
  copyLine->setEnabled(frameLineSource_ && !frameLineSource_().isEmpty());
  return menu;
}

void ValueBox::contextMenuEvent(QContextMenuEvent* event) {
  setFocus(Qt::PopupFocusReason);
  QMenu* menu = NewContextMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

}  // namespace tavin1
