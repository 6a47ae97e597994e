/*
 * Reads conf.ini once into WindowSettings. When no file is found or it cannot be opened, the
 * defaults stand and imagePath is the program's folder.
 */
#include "app/window_settings.h"

#include <QByteArray>
#include <QFile>

#include "app/user_folders.h"
#include "settings/conf_ini.h"

namespace tavin1 {

QString WindowSettings::PictureFolder() const {
  // Without IMAGE_PATH, imagePath holds the program's folder (empty when installed), and
  // DefaultPictureFolder picks a writable folder from it.
  return imagePathFromConfIni ? imagePath : DefaultPictureFolder(imagePath);
}

WindowSettings ReadWindowSettings(const QString& programFolder) {
  WindowSettings settings;
  // Empty stands for an installed program, which has no folder of its own.
  const QString folder =
      programFolder.isEmpty() || programFolder.endsWith(u'/') ? programFolder : programFolder + u'/';
  settings.imagePath = folder;
  QFile file(ConfIniToRead(folder));
  // An empty file name means no conf.ini exists; confIniRead stays empty in that case and when
  // opening fails.
  if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly)) return settings;
  settings.confIniRead = file.fileName();
  const QByteArray bytes = file.readAll();
  const ConfIniSettings parsed = ParseConfIni(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  if (parsed.imagePath) {
    // decodeName turns the bytes into a path using the file-name encoding.
    settings.imagePath = QFile::decodeName(QByteArray::fromStdString(*parsed.imagePath));
    settings.imagePathFromConfIni = true;
  }
  settings.screenshotShown = parsed.screenshotShown;
  return settings;
}

}  // namespace tavin1
