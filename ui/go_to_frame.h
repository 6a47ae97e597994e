#pragma once

#include <functional>
#include <variant>

#include <QFrame>
#include <QString>

QT_BEGIN_NAMESPACE
class QLabel;
class QLineEdit;
QT_END_NAMESPACE

namespace tavin1 {

// The frame a typed text names ("12", " #12 "), or the message saying why
// it names none, given `frames` stored frames.
std::variant<int, QString> ParseFrameNumber(const QString& text, int frames);

// The "Go to frame" field: opened with Ctrl+G over the status line, it takes
// a frame number; Enter jumps there and closes it, a bad number leaves it
// open with the reason beside it, Escape closes it.
class GoToFrameField final : public QFrame {
  Q_OBJECT

 public:
  explicit GoToFrameField(QWidget* parent = nullptr);

  // The number of stored frames, asked for at each Enter.
  void SetFrameCount(std::function<int()> frames) { frames_ = std::move(frames); }

  void Open();
  void Close();
  QLineEdit* NumberBox() const { return number_; }
  QString ErrorText() const;

 signals:
  void FrameChosen(int frame);
  void Closed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Submit();

  QLineEdit* number_;
  QLabel* error_;
  std::function<int()> frames_;
};

}  // namespace tavin1
