/*
 * Finds the config and picture folders, and tells the build tree from an installed program by a
 * marker file beside the executable. Folders come from QStandardPaths, so they follow
 * $XDG_CONFIG_HOME. The remembered choices are an INI file in the same folder as the user's
 * conf.ini.
 */
#include "app/user_folders.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace tavin1 {

namespace {

const QString kProgramName = QStringLiteral("tavin1-decoder");
const QString kConfIniName = QStringLiteral("conf.ini");
const QString kLastLogFolderKey = QStringLiteral("LastLogFolder");

// Adds a slash only when it is missing, so "/a" and "/a/" both give "/a/".
QString WithSlash(const QString& folder) { return folder.endsWith(u'/') ? folder : folder + u'/'; }

QString UserConfigFolder() {
  return WithSlash(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)) + kProgramName + u'/';
}

}  // namespace

QSettings RememberedChoices() {
  return QSettings(UserConfigFolder() + kProgramName + QStringLiteral(".conf"), QSettings::IniFormat);
}

QString ProgramFolderRule(const QString& executableFolder) {
  // The marker must be a regular file; a folder of that name does not count.
  return QFileInfo(WithSlash(executableFolder) + QLatin1String(kBuildTreeMarker)).isFile() ? executableFolder
                                                                                         : QString();
}

QString UserConfIniPath() { return UserConfigFolder() + kConfIniName; }

QString ConfIniToRead(const QString& programFolder) {
  // An empty programFolder stands for an installed program: locate gives the first match in the
  // search list, or an empty string when there is none.
  if (programFolder.isEmpty()) {
    // The user's folder comes first in the list, the system's after it.
    return QStandardPaths::locate(QStandardPaths::GenericConfigLocation, kProgramName + u'/' + kConfIniName);
  }
  const QString beside = WithSlash(programFolder) + kConfIniName;
  // In the build tree the user's conf.ini is the only fallback, and the system folders are never
  // searched.
  if (QFileInfo(beside).isFile()) return beside;
  const QString own = UserConfIniPath();
  if (QFileInfo(own).isFile()) return own;
  return {};
}

bool FolderWritable(const QString& folder) {
  if (!QFileInfo(folder).isDir()) return false;
  // open makes the probe file, and the probe removes it when it goes out of scope, so nothing is
  // left behind.
  QTemporaryFile probe(WithSlash(folder) + QStringLiteral(".tavin1-probe-XXXXXX"));
  return probe.open();
}

QString DefaultPictureFolder(const QString& programFolder) {
  // The program folder is tried only when it is not empty, that is, in the build tree.
  if (!programFolder.isEmpty() && FolderWritable(programFolder)) return WithSlash(programFolder);
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  // A fresh account may have no Pictures folder yet.
  QDir().mkpath(pictures);
  return WithSlash(pictures);
}

QString LastLogFolder() { return RememberedChoices().value(kLastLogFolderKey).toString(); }

void RememberLogFolder(const QString& logPath) {
  // An empty path leaves the remembered folder as it was.
  if (logPath.isEmpty()) return;
  RememberedChoices().setValue(kLastLogFolderKey, QFileInfo(logPath).absolutePath());
}

}  // namespace tavin1
