#pragma once

#include <optional>

#include <QString>

namespace tavin1 {

// What conf.ini sets for the window, read once at start-up (ConfIniToRead:
// in the build tree from the program's folder, else the user's; installed,
// the user's, else the system's).
struct WindowSettings {
  QString imagePath;                 // IMAGE_PATH as written, else the program's folder with "/" (empty when installed)
  bool imagePathFromConfIni = false;
  std::optional<bool> screenshotShown;  // SCREENSHOT=; nothing when conf.ini does not say
  QString confIniRead;               // the file read; empty when there was none

  // The folder the "S" button writes to now: IMAGE_PATH, or the default
  // picture folder for the program's folder.
  QString PictureFolder() const;
};

WindowSettings ReadWindowSettings(const QString& programFolder);

}  // namespace tavin1
