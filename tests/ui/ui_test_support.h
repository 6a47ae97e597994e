#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <optional>

#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QRadioButton>
#include <QScrollBar>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "tests/app/app_test_support.h"
#include "ui/main_window.h"
#include "ui/object_names.h"
#include "ui/system_dialogs.h"
#include "ui/value_box.h"

namespace tavin1::test {

// Stands in for the person at the window: answers the file dialog as told
// and writes down the message boxes instead of showing them. Declare it after
// the window, so it goes first.
class ScriptedUser {
 public:
  explicit ScriptedUser(MainWindow& window) {
    window.SetFileDialog([this] {
      ++dialogs_;
      return answer_;
    });
    window.SetMessageBox([this](const UserMessage& message) { messages_.append(message); });
  }
  ScriptedUser(const ScriptedUser&) = delete;
  ScriptedUser& operator=(const ScriptedUser&) = delete;

  void WillChoose(QStringList paths) { answer_ = std::move(paths); }
  void WillCancel() { answer_.reset(); }

  int Dialogs() const { return dialogs_; }
  const QList<UserMessage>& Messages() const { return messages_; }

 private:
  std::optional<QStringList> answer_;
  int dialogs_ = 0;
  QList<UserMessage> messages_;
};

// The window's controls, found by their object names as a user's tools would.
template <typename T>
T* Control(const QWidget& window, const QString& name) {
  T* control = object_names::Find<T>(window, name);
  if (control == nullptr) qWarning("no control named %s", qPrintable(name));
  return control;
}

inline QLineEdit* StatusLineBox(const QWidget& window) {
  return Control<QLineEdit>(window, object_names::kStatusLine);
}
inline QString StatusLine(const QWidget& window) { return StatusLineBox(window)->text(); }
inline QString StatusToolTip(const QWidget& window) { return StatusLineBox(window)->toolTip(); }
inline QString FrameCounter(const QWidget& window) {
  return Control<QLineEdit>(window, object_names::kFrameCounter)->text();
}
inline QScrollBar* FrameScrollBar(const QWidget& window) {
  return Control<QScrollBar>(window, object_names::kFrameScrollBar);
}
inline QString LabelText(const QWidget& window, const QString& name) { return Control<QLabel>(window, name)->text(); }
inline QString ReceiveTime(const QWidget& window) { return LabelText(window, object_names::kReceiveTime); }
inline ValueBox* ChannelBox(const QWidget& window, int channel) {
  return Control<ValueBox>(window, object_names::ChannelValueBox(channel));
}
inline QString BoxText(const QWidget& window, int channel) { return ChannelBox(window, channel)->text(); }
inline QRadioButton* ChannelOption(const QWidget& window, int channel) {
  return Control<QRadioButton>(window, object_names::ChannelOption(channel));
}
inline QString ChartCaption(const QWidget& window) {
  return Control<QGroupBox>(window, object_names::kChartFrame)->title();
}
inline void Trigger(const QWidget& window, const QString& action) { Control<QAction>(window, action)->trigger(); }

// The system's wording of an error number, as the status line quotes it.
inline QString Reason(int errorNumber) { return QString::fromLocal8Bit(std::strerror(errorNumber)); }

// A window whose program folder is `folder` (fresh and empty in the tests).
inline std::unique_ptr<MainWindow> NewWindowIn(const QString& folder) {
  return std::make_unique<MainWindow>(PinnedRegion(), folder);
}

// Answers the modal window of type T that is up, as a person would, for as
// long as one is up. Stops when the returned timer is destroyed.
template <typename T>
std::unique_ptr<QTimer> AnswerModal(std::function<void(T*)> answer) {
  auto timer = std::make_unique<QTimer>();
  QObject::connect(timer.get(), &QTimer::timeout, [answer] {
    if (T* modal = qobject_cast<T*>(QApplication::activeModalWidget())) answer(modal);
  });
  timer->start(10);
  return timer;
}

}  // namespace tavin1::test
