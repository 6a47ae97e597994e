#include "ui/status_line.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace tavin1 {

namespace {
// QLineEdit keeps this much room on each side of its text.
constexpr int kTextMargin = 2;
}  // namespace

StatusLineEdit::StatusLineEdit(QWidget* parent) : QLineEdit(parent) {
  connect(this, &QLineEdit::textChanged, this, &StatusLineEdit::UpdateToolTip);
}

void StatusLineEdit::SetLoadReport(const QString& report) {
  loadReport_ = report;
  UpdateToolTip();
}

void StatusLineEdit::UpdateToolTip() {
  QStringList parts;
  if (!text().isEmpty()) parts.append(text());
  if (!loadReport_.isEmpty()) parts.append(loadReport_);
  setToolTip(parts.join(u'\n'));
}

QRect StatusLineEdit::TextRect() const {
  QStyleOptionFrame option;
  initStyleOption(&option);
  const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
  return contents.adjusted(kTextMargin, 0, -kTextMargin, 0);
}

QString StatusLineEdit::ShownText() const {
  return fontMetrics().elidedText(text(), Qt::ElideMiddle, TextRect().width());
}

void StatusLineEdit::paintEvent(QPaintEvent* event) {
  // QLineEdit would scroll a long text to its end and cut off the start.
  Q_UNUSED(event);
  QPainter painter(this);
  QStyleOptionFrame option;
  initStyleOption(&option);
  style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
  painter.drawText(TextRect(), Qt::AlignLeft | Qt::AlignVCenter, ShownText());
}

}  // namespace tavin1
