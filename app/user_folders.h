#pragma once

#include <QSettings>
#include <QString>

namespace tavin1 {

// Where the window finds its settings and puts its pictures. An installed
// program lives in a folder its user cannot write (/usr/bin), so each has a
// place in the user's home as well.

// ~/.config/tavin1-decoder/ (or under $XDG_CONFIG_HOME), with "/".
QString UserConfigFolder();

// The user's own conf.ini: ~/.config/tavin1-decoder/conf.ini (or under
// $XDG_CONFIG_HOME).
QString UserConfIniPath();

// The conf.ini to read: the one in the program's folder, else the user's;
// empty when neither exists.
QString ConfIniToRead(const QString& programFolder);

// True when a file can be made in `folder` now. Tried for real rather than
// judged from permission bits: root passes those, not a read-only mount.
bool FolderWritable(const QString& folder);

// Where pictures go when conf.ini names no folder: the program's folder, or
// when that cannot be written, the user's Pictures folder. Ends in "/".
QString DefaultPictureFolder(const QString& programFolder);

// The choices the window remembers between runs:
// ~/.config/tavin1-decoder/tavin1-decoder.conf, beside the user's conf.ini.
// Named through QStandardPaths, so it moves with $XDG_CONFIG_HOME and with
// Qt's test mode.
QSettings RememberedChoices();

// The folder of the log opened last, remembered between runs; empty at first.
QString LastLogFolder();
void RememberLogFolder(const QString& logPath);

}  // namespace tavin1
