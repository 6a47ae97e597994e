#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QStringList>

namespace tavin1 {

// The two places where the window waits for a person. The commands call them
// through these function objects, so tests can answer instead; the window
// hands in Qt's own dialogs (ui/system_dialogs.h).

// The logs the user chose, or nothing when the dialog was cancelled.
using ChooseLogFiles = std::function<std::optional<QStringList>()>;

// A message box with one OK button and an information icon.
struct UserMessage {
  QString title;
  QString text;
};
using ShowMessage = std::function<void(const UserMessage&)>;

}  // namespace tavin1
