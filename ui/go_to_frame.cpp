/*
 * Parses a typed frame number and hosts the hidden entry field that asks for it. Open clears any
 * old error, then shows and focuses the field. Enter runs Submit, which checks the text against
 * the count from the frames_ callback: a bad number puts the reason in red beside the field, and a
 * good one emits FrameChosen and then calls Close. Close emits Closed only when the field was
 * visible. An event filter on the line edit keeps Escape for the field and hides the field when
 * focus leaves.
 */
#include "ui/go_to_frame.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include "ui/object_names.h"

namespace tavin1 {

std::variant<int, QString> ParseFrameNumber(const QString& text, int frames) {
  QString digits = text.trimmed();
  if (digits.startsWith(u'#')) digits = digits.mid(1).trimmed();
  // Only ASCII digits count, so signs, inner spaces and digits of other scripts are refused. An
  // empty text or a lone "#" is not a number, while "# 12" is read as 12.
  bool number = !digits.isEmpty();
  for (const QChar c : digits) number = number && c >= u'0' && c <= u'9';
  if (!number) return QStringLiteral("\"%1\" is not a frame number").arg(text.trimmed());
  // The digit check comes first, so text that is not a number is reported as such even when
  // nothing is stored.
  if (frames < 1) return QStringLiteral("No frames are stored");
  // Beyond nine digits the value cannot be a frame; it is out of range all the same.
  const qlonglong frame = digits.size() > 9 ? -1 : digits.toLongLong();
  // With 40 frames, "0" gives "No frame 0: the frames are 1 to 40", and "41" is refused the same
  // way.
  if (frame < 1 || frame > frames) {
    return QStringLiteral("No frame %1: the frames are 1 to %2").arg(digits).arg(frames);
  }
  return static_cast<int>(frame);
}

GoToFrameField::GoToFrameField(QWidget* parent)
    : QFrame(parent), number_(new QLineEdit(this)), error_(new QLabel(this)) {
  setObjectName(object_names::kGoToFrame);
  setFrameShape(QFrame::NoFrame);
  setAutoFillBackground(true);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  auto* caption = new QLabel(QStringLiteral("Go to frame:"), this);
  layout->addWidget(caption);
  number_->setObjectName(object_names::kGoToFrameNumber);
  number_->setMaximumWidth(70);
  caption->setBuddy(number_);
  layout->addWidget(number_);
  error_->setObjectName(object_names::kGoToFrameError);
  QPalette red = error_->palette();
  red.setColor(QPalette::WindowText, QColor(192, 0, 0));
  error_->setPalette(red);
  layout->addWidget(error_, 1);
  number_->installEventFilter(this);
  connect(number_, &QLineEdit::returnPressed, this, &GoToFrameField::Submit);
  hide();
}

QString GoToFrameField::ErrorText() const { return error_->text(); }

void GoToFrameField::Open() {
  error_->clear();
  show();
  raise();
  number_->selectAll();
  number_->setFocus(Qt::ShortcutFocusReason);
}

void GoToFrameField::Close() {
  if (isHidden()) return;
  hide();
  emit Closed();
}

void GoToFrameField::Submit() {
  // Without a frame-count callback the count is 0, so any well-formed number is answered with "No
  // frames are stored".
  const auto result = ParseFrameNumber(number_->text(), frames_ ? frames_() : 0);
  if (const QString* error = std::get_if<QString>(&result)) {
    error_->setText(*error);
    number_->selectAll();
    return;
  }
  error_->clear();
  emit FrameChosen(std::get<int>(result));
  Close();
}

bool GoToFrameField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == number_) {
    // Escape belongs to the field while it is open, not to the window.
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      event->accept();
      return true;
    }
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      Close();
      return true;
    }
    // Clicking elsewhere puts the field away; its own context menu does not.
    if (event->type() == QEvent::FocusOut && !isHidden() &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
      // Losing focus hides the field without emitting Closed, unlike Close.
      hide();
    }
  }
  return QFrame::eventFilter(watched, event);
}

}  // namespace tavin1
