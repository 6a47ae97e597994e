#pragma once

#include <QStringList>

QT_BEGIN_NAMESPACE
class QMimeData;
QT_END_NAMESPACE

namespace tavin1 {

// The local ".kss" files (extension in any letter case) among the dropped
// items, in the order dropped; anything else is passed over.
QStringList DroppedLogPaths(const QMimeData* data);

}  // namespace tavin1
