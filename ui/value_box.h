#pragma once

#include <functional>

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include "ui/fitted_text.h"

QT_BEGIN_NAMESPACE
class QMenu;
QT_END_NAMESPACE

namespace tavin1 {

// A read-only, one-line text box with a background colour. Sixty-eight of
// them change on every step through the frames; a QLineEdit draws a styled
// panel and keeps an editing model for each, which costs more than all the
// rest of a step together, so the boxes draw themselves.
//
// A text wider than the box is never cut silently (FitText); the whole text
// is always in the tool tip. A click selects the box (focus);
// Ctrl+C and the context menu copy what it holds.
class ValueBox final : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kMinimumPointSize = kMinimumFittedPointSize;

  explicit ValueBox(QWidget* parent = nullptr);

  const QString& text() const { return text_; }
  void setText(const QString& text);
  QColor background() const { return background_; }
  void setBackground(const QColor& colour);

  // What is painted: the text as it fits, in the font it fits in.
  QString ShownText() const;
  QFont ShownFont() const;

  // The tool tip, worked out when it is asked for (never on a frame step).
  // Without one the tip is the whole text.
  void SetToolTipSource(std::function<QString()> source) { toolTipSource_ = std::move(source); }
  // The CSV line of the frame shown, for "Copy frame as CSV line"; empty
  // bytes when there is none.
  void SetFrameLineSource(std::function<QByteArray()> source) { frameLineSource_ = std::move(source); }

  // The tool tip as it would show now.
  QString ToolTipText() const { return toolTipSource_ ? toolTipSource_() : text_; }

  // The two copy commands, as the context menu and Ctrl+C run them.
  void CopyValue() const;
  void CopyFrameLine() const;
  // The box's context menu: "Copy value", "Copy frame as CSV line".
  QMenu* NewContextMenu();

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void Fit() const;
  QRect TextRect() const;

  QString text_;
  QColor background_{255, 255, 255};
  std::function<QString()> toolTipSource_;
  std::function<QByteArray()> frameLineSource_;

  // The fitted form of text_, worked out on the next paint after a change.
  mutable bool fitted_ = false;
  mutable FittedText fit_;
};

}  // namespace tavin1
