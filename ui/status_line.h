#pragma once

#include <QLineEdit>
#include <QString>

QT_BEGIN_NAMESPACE
class QFontMetrics;
QT_END_NAMESPACE

namespace tavin1 {

// `text` as it fits in `width` pixels. A text too long is shortened in the
// path it holds (`path` as printed in it), not in the words around it: the
// folders go first, then the file name, each cut in the middle with "…",
// so that a reason after the path stays readable. Only a message that is
// too long on its own loses its end. Without a path in the text, the text is
// cut in the middle.
QString ShortenStatus(const QString& text, const QString& path, const QFontMetrics& metrics, int width);

// The status line: one read-only line of text, shortened as ShortenStatus
// does; text() keeps the whole text. The tool tip holds the whole text
// first, then the report of the last load.
class StatusLineEdit final : public QLineEdit {
  Q_OBJECT

 public:
  explicit StatusLineEdit(QWidget* parent = nullptr);

  // Shows `text`, which names the file `path` or a file in its folder
  // (printable or not: the form the text holds is found).
  void ShowStatus(const QString& text, const QString& path);

  void SetLoadReport(const QString& report);
  const QString& LoadReport() const { return loadReport_; }

  // The text as it is painted.
  QString ShownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRect TextRect() const;
  void UpdateToolTip();
  // The path as `text` holds it; empty when it holds none.
  QString PathIn(const QString& text) const;

  QString loadReport_;
  QString path_;
};

}  // namespace tavin1
