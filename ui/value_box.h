#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace tavin1 {

// A read-only, one-line text box with a background colour. Sixty-eight of
// them change on every step through the frames; a QLineEdit draws a styled
// panel and keeps an editing model for each, which costs more than all the
// rest of a step together, so the boxes draw themselves.
class ValueBox final : public QWidget {
  Q_OBJECT

 public:
  explicit ValueBox(QWidget* parent = nullptr);

  const QString& text() const { return text_; }
  void setText(const QString& text);
  QColor background() const { return background_; }
  void setBackground(const QColor& colour);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  QColor background_{255, 255, 255};
};

}  // namespace tavin1
