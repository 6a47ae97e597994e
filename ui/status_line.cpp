#include "ui/status_line.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include "ui/load_summary.h"

namespace tavin1 {

namespace {
// QLineEdit keeps this much room on each side of its text.
constexpr int kTextMargin = 2;
const QString kEllipsis(QChar(0x2026));

// `path` in `room` pixels, or empty when not even "…" fits.
QString ShortenPath(const QString& path, const QFontMetrics& metrics, int room) {
  if (room < metrics.horizontalAdvance(kEllipsis)) return {};
  const qsizetype slash = path.lastIndexOf(u'/');
  if (slash > 0) {
    const QString name = path.mid(slash + 1);
    const int nameWidth = metrics.horizontalAdvance(name);
    // The file name says which file; the folders around it go first.
    if (nameWidth + metrics.horizontalAdvance(kEllipsis + u'/') <= room) {
      return metrics.elidedText(path.left(slash + 1), Qt::ElideMiddle, room - nameWidth) + name;
    }
  }
  return metrics.elidedText(path, Qt::ElideMiddle, room);
}

}  // namespace

QString ShortenStatus(const QString& text, const QString& path, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(text) <= width) return text;
  const qsizetype at = path.isEmpty() ? -1 : text.indexOf(path);
  if (at < 0) return metrics.elidedText(text, Qt::ElideMiddle, width);
  const QString before = text.left(at);
  const QString after = text.mid(at + path.size());
  const int room = width - metrics.horizontalAdvance(before) - metrics.horizontalAdvance(after);
  const QString shortPath = ShortenPath(path, metrics, room);
  if (!shortPath.isEmpty()) return before + shortPath + after;
  return metrics.elidedText(before + kEllipsis + after, Qt::ElideRight, width);
}

StatusLineEdit::StatusLineEdit(QWidget* parent) : QLineEdit(parent) {
  connect(this, &QLineEdit::textChanged, this, &StatusLineEdit::UpdateToolTip);
}

void StatusLineEdit::ShowStatus(const QString& text, const QString& path) {
  path_ = path;
  setText(text);
  update();  // the same text may now hold another path
}

QString StatusLineEdit::PathIn(const QString& text) const {
  if (path_.isEmpty()) return {};
  // A file beside the one named (an export, the converter's picture) is
  // found by its folder.
  const qsizetype slash = path_.lastIndexOf(u'/');
  const QString folder = slash > 0 ? path_.left(slash + 1) : QString();
  for (const QString& candidate : {PrintablePath(path_), path_, PrintablePath(folder), folder}) {
    if (!candidate.isEmpty() && text.contains(candidate)) return candidate;
  }
  return {};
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
  return ShortenStatus(text(), PathIn(text()), fontMetrics(), TextRect().width());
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
