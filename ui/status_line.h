#pragma once

#include <QLineEdit>
#include <QString>

namespace tavin1 {

// The status line: one read-only line of text. A text too long for it is
// shortened in the middle with "…", so both the start of a path and its
// file name stay in sight; text() keeps the whole text. The tool tip holds
// the whole text first, then the report of the last load.
class StatusLineEdit final : public QLineEdit {
  Q_OBJECT

 public:
  explicit StatusLineEdit(QWidget* parent = nullptr);

  void SetLoadReport(const QString& report);
  const QString& LoadReport() const { return loadReport_; }

  // The text as it is painted.
  QString ShownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRect TextRect() const;
  void UpdateToolTip();

  QString loadReport_;
};

}  // namespace tavin1
