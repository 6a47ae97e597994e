/*
 * Keeps the dropped URLs that are local files with suffix kss in any case; null data or data
 * without URLs gives an empty list.
 */
#include "app/dropped_logs.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace tavin1 {

QStringList DroppedLogPaths(const QMimeData* data) {
  QStringList paths;
  if (data == nullptr || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    const QString path = url.toLocalFile();
    if (QFileInfo(path).suffix().compare(QStringLiteral("kss"), Qt::CaseInsensitive) == 0) paths.append(path);
  }
  return paths;
}

}  // namespace tavin1
