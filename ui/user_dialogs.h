#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QStringList>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

namespace tavin1 {

// The two places where the window waits for a person. The window calls them
// through these function objects, so tests can answer instead.

// The logs the user chose, or nothing when the dialog was cancelled.
using ChooseLogFiles = std::function<std::optional<QStringList>()>;

// A message box with one OK button and an information icon.
struct UserMessage {
  QString title;
  QString text;
};
using ShowMessage = std::function<void(const UserMessage&)>;

// Qt's dialog for several existing files: "Log Files (*.kss)" preselected,
// then "Text Files (*.txt)" and "All Files (*)". It opens in the folder
// `startFolder` names at the time, if given.
ChooseLogFiles SystemLogFileDialog(QWidget* parent, std::function<QString()> startFolder = {});
ShowMessage SystemMessageBox(QWidget* parent);

// The title a message box has when the program gives it none.
QString UntitledMessageTitle();

}  // namespace tavin1
