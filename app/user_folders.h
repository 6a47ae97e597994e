#pragma once

#include <QSettings>
#include <QString>

namespace tavin1 {

// Where the window finds its settings and puts its pictures. In the build
// tree the program's folder holds conf.ini and takes the pictures. An
// installed program never uses its folder (/usr/bin): conf.ini comes from
// the user's, then the system's config folders, pictures go to the user's
// Pictures folder. Folders below are "program folders" only in the build
// tree; an empty one stands for an installed program.

// The file the build writes beside the programs it makes; installing leaves
// it behind, so a program whose folder lacks it is an installed one.
inline constexpr char kBuildTreeMarker[] = "tavin1-build-tree";

// `executableFolder` when the program runs in the build tree, else empty.
QString ProgramFolderRule(const QString& executableFolder);

// The user's own conf.ini: ~/.config/tavin1-decoder/conf.ini (or under
// $XDG_CONFIG_HOME).
QString UserConfIniPath();

// The conf.ini to read, the first that exists of: the one in the program's
// folder, the user's; for an installed program the user's, then the
// system's ($XDG_CONFIG_DIRS, /etc/xdg when unset). Empty when none exists.
QString ConfIniToRead(const QString& programFolder);

// True when a file can be made in `folder` now. Tried for real rather than
// judged from permission bits: root passes those, not a read-only mount.
bool FolderWritable(const QString& folder);

// Where pictures go when conf.ini names no folder: the program's folder, or
// when that cannot be written or there is none, the user's Pictures folder.
// Ends in "/".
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
