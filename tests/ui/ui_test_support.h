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

#include "telemetry/time_conversions.h"
#include "tools/log_generator.h"
#include "ui/main_window.h"
#include "ui/object_names.h"
#include "locale/regional_settings.h"
#include "ui/user_dialogs.h"
#include "ui/value_box.h"

namespace tavin1::test {

// A fixed region, so texts do not depend on the machine's locale.
inline RegionalSettings PinnedRegion() {
  return RegionalSettings{'.', std::make_unique<PatternDateTimeFormatter>("dd.MM.yyyy HH:mm:ss")};
}

// A log of telemetry frames, each after a timestamp record with its time.
struct LoggedFrame {
  std::string receiveTime;
  TelemetryFrameBuilder frame;
};

inline std::vector<std::uint8_t> KissLog(const std::vector<LoggedFrame>& frames) {
  std::vector<std::uint8_t> out{kKissFend};
  for (const LoggedFrame& logged : frames) {
    AppendTimestampRecord(out, logged.receiveTime);
    AppendKissFrame(out, logged.frame.Span());
  }
  return out;
}

// `count` nominal frames received a minute apart from 2018-03-05 15:10:56,
// channel 32 raising by one count per frame so every frame is told apart.
inline std::vector<LoggedFrame> MinuteFrames(int count) {
  std::vector<LoggedFrame> frames;
  for (int i = 0; i < count; ++i) {
    TelemetryFrameBuilder frame = NominalTelemetryFrame();
    frame.SetUInt16BE(75, static_cast<std::uint16_t>(800 + i));
    frames.push_back({FormatReceiveTime(1520262656 + 60 * i), frame});
  }
  return frames;
}

inline bool WriteBytes(const QString& path, const std::vector<std::uint8_t>& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) ==
         static_cast<qint64>(bytes.size());
}

inline QByteArray ReadBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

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
  T* control = window.findChild<T*>(name);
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

// Writes a log of `frames` into `folder` and gives its path.
inline QString WriteLogIn(const QString& folder, const QString& name, const std::vector<LoggedFrame>& frames) {
  const QString path = folder + u'/' + name;
  if (!WriteBytes(path, KissLog(frames))) qWarning("cannot write %s", qPrintable(path));
  return path;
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
