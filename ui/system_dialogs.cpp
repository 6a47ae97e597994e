/*
 * Makes the function objects the window calls to ask for log files and to show a message, both
 * backed by Qt's static dialogs. Each holds its parent in a QPointer, so a parent destroyed in the
 * meantime gives a null parent, not a dangling one.
 */
#include "ui/system_dialogs.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>

namespace tavin1 {

ChooseLogFiles SystemLogFileDialog(QWidget* parent, std::function<QString()> startFolder) {
  return [guard = QPointer<QWidget>(parent), startFolder = std::move(startFolder)]() -> std::optional<QStringList> {
    const QString logs = QStringLiteral("Log Files (*.kss)");
    QString selectedFilter = logs;
    const QStringList paths = QFileDialog::getOpenFileNames(
        guard, QString(), startFolder ? startFolder() : QString(), logs + QStringLiteral(";;Text Files (*.txt);;All Files (*)"), &selectedFilter);
    // Qt's dialog answers a cancel with no names; it never confirms an empty choice.
    if (paths.isEmpty()) return std::nullopt;
    return paths;
  };
}

ShowMessage SystemMessageBox(QWidget* parent) {
  return [guard = QPointer<QWidget>(parent)](const UserMessage& message) {
    QMessageBox::information(guard, message.title, message.text, QMessageBox::Ok);
  };
}

QString UntitledMessageTitle() { return QGuiApplication::applicationDisplayName(); }

}  // namespace tavin1
