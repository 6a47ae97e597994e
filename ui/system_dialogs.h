#pragma once

#include <functional>

#include <QString>
#include <QWidget>

#include "app/user_dialogs.h"

namespace tavin1 {

// Qt's dialog for several existing files: "Log Files (*.kss)" preselected,
// then "Text Files (*.txt)" and "All Files (*)". It opens in the folder
// `startFolder` names at the time, if given.
ChooseLogFiles SystemLogFileDialog(QWidget* parent, std::function<QString()> startFolder = {});
ShowMessage SystemMessageBox(QWidget* parent);

// The title a message box has when the program gives it none.
QString UntitledMessageTitle();

}  // namespace tavin1
