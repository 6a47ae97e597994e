/*
 * Finds the per-user data folder and opens the shared queue file inside it, making the folder
 * first when it is missing.
 */
#include "share/queue_folder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace tavin1 {

std::string ShareDataFolder() {
  return (QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/tavin1-decoder"))
      .toStdString();
}

std::unique_ptr<ShareQueue> OpenUserShareQueue(std::string& path, std::string& error) {
  const QString folder = QString::fromStdString(ShareDataFolder());
  path = (folder + QStringLiteral("/share-queue.sqlite")).toStdString();
  if (!QDir(folder).exists()) {
    if (!QDir().mkpath(folder)) {
      error = "the folder " + folder.toStdString() + " cannot be made";
      return nullptr;
    }
    // Owner-only permissions are set only on a folder made here; an existing folder keeps its own.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  return ShareQueue::Open(path, error);
}

}  // namespace tavin1
